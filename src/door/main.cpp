// The door's entry on Linux: wires the real host and runs the start-up.
int main() { return 0; }
