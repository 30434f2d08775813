// StateError: an operation that cannot go on in the current state (no home
// folder, a cancelled sign-in, a failed sign-out). Its text is shown as is.
#pragma once

#include <stdexcept>
#include <string>

#include "app/platform/failure.h"

namespace corvane {

class StateError : public Failure {
 public:
  explicit StateError(const std::string& message) : Failure(message) {}
};

}  // namespace corvane
