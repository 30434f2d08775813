// Failures of the end-to-end layer that are not argument or range failures
// (those use std::invalid_argument and std::out_of_range).
//
//   try { cpaceShared(share, y); } catch (const E2eeStateFailure&) { ... }
#pragma once

#include <stdexcept>

namespace corvane {

// An operation that cannot go on in the current state ("cpace: identity
// shared point", "randScalar: exhausted").
class E2eeStateFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text that is not what its format says (bad base64).
class E2eeFormatFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace corvane
