// Failures of the end-to-end layer that are not argument or range failures
// (those use std::invalid_argument and std::out_of_range).
//
//   try { cpaceShared(share, y); } catch (const E2eeStateFailure&) { ... }
#pragma once

#include <stdexcept>

#include "app/platform/failure.h"

namespace corvane {

// An operation that cannot go on in the current state ("cpace: identity
// shared point", "randScalar: exhausted").
class E2eeStateFailure : public Failure {
 public:
  using Failure::Failure;
};

// Text that is not what its format says (bad base64).
class E2eeFormatFailure : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace corvane
