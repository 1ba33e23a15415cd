// A libFuzzer entry for one target, chosen at build time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_targets.h"

#ifndef ZELPHORIA_FUZZ_TARGET
#error "ZELPHORIA_FUZZ_TARGET names the target"
#endif

// Hands the fuzzer's bytes to the one target named at build time and aborts on a non-empty failure
// text, so that libFuzzer keeps the input as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = zelphoria::fuzz::ZELPHORIA_FUZZ_TARGET(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
