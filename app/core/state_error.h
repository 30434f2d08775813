// StateError: an operation that cannot go on in the current state (no home
// folder, a cancelled sign-in, a failed sign-out). Its text is shown as is.
#pragma once

#include <stdexcept>
#include <string>

namespace corvane {

class StateError : public std::runtime_error {
 public:
  explicit StateError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace corvane
