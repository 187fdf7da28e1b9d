// What every fuzz target shares: a quiet, self-contained process (a temporary
// home, the store at a fixed address, log lines kept out of the terminal) and
// a failure that the fuzzer reports as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzsupport {

// Called once, from LLVMFuzzerInitialize.
void initialize();

// An invariant broken by some input: the fuzzer keeps that input.
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

inline std::string_view text(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzsupport

#define FUZZ_INITIALIZE()                                          \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {             \
    fuzzsupport::initialize();                                     \
    return 0;                                                      \
  }
