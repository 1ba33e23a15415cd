# Sourced by the packaging scripts and run-target-tests: what building and
# running the door for one Debian architecture takes. The CPUs a release is
# made for:
release_architectures=(amd64 arm64 armhf)

# The CMake toolchain file for ARCH, or nothing for this machine's own.
toolchain_for() {
  case "$1" in
    "$(dpkg --print-architecture)") ;;
    arm64) echo cmake/toolchains/aarch64-linux-gnu.cmake ;;
    armhf) echo cmake/toolchains/arm-linux-gnueabihf.cmake ;;
    *)
      echo "no toolchain for the architecture $1" >&2
      return 1
      ;;
  esac
}

# The words that run a program of ARCH here: nothing for this machine's
# own, else qemu-user (no binfmt handler can be counted on). ROOT, when
# given, is where the program's absolute paths are looked up first.
runner_for() {
  local root=${2-}
  case "$1" in
    "$(dpkg --print-architecture)") ;;
    arm64) echo "qemu-aarch64 -L ${root:-/usr/aarch64-linux-gnu}" ;;
    armhf) echo "qemu-arm -L ${root:-/usr/arm-linux-gnueabihf}" ;;
    *)
      echo "no way to run a program of $1 here" >&2
      return 1
      ;;
  esac
}
