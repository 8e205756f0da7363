#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/whole_program/whole_program.h"

namespace kr29::testing {

// The whole program, every broken promise failing the running test.
struct IntegrityProgram : WholeProgram {
  IntegrityProgram() : WholeProgram([](const std::string& broken) { ADD_FAILURE() << broken; }) {}

  // An instrument attached from the start and found by the first device pass.
  SimulatedInstrument& Attach(const std::string& name = "instrument") {
    SimulatedInstrument& instrument = NewInstrument(name);
    Plug(instrument);
    Settle();
    return instrument;
  }
};

// Fewer seeded runs where the sanitizers make each one slow; the checks stay the same.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerDivisor = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kSanitizerDivisor = 10;
#else
inline constexpr int kSanitizerDivisor = 1;
#endif
#else
inline constexpr int kSanitizerDivisor = 1;
#endif

}  // namespace kr29::testing
