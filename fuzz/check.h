#pragma once

#include <cstdio>
#include <cstdlib>

// A failed check ends the fuzzer's run with the input saved as a crash.
#define FUZZ_CHECK(cond_)                                                            \
  do {                                                                               \
    if (!(cond_)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond_); \
      std::abort();                                                                  \
    }                                                                                \
  } while (false)
