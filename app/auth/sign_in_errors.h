// Failures of sign-in and linking through the command-line tool. Each
// carries the one sentence the sign-in screens show.
#pragma once

#include <stdexcept>
#include <string>

#include "app/platform/failure.h"

namespace corvane {

// The tool could not be run, or its status run printed nothing.
class CliNotAvailableException : public Failure {
 public:
  explicit CliNotAvailableException(const std::string& message) : Failure(message) {}
};

// A browser sign-in that ended without success ("NO_RESULT": no result came).
class SignInException : public Failure {
 public:
  SignInException(std::string code, const std::string& message) : Failure(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// A code or phone sign-in that ended with a result code, or "CLI_TOO_OLD".
class PhoneSignInException : public Failure {
 public:
  PhoneSignInException(std::string code, const std::string& message)
      : Failure(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// A key of the tool's JSON answer holds a value of the wrong type.
class CliAnswerTypeError : public Failure {
 public:
  explicit CliAnswerTypeError(const std::string& key)
      : Failure("The corvane CLI answered " + key + " with a value of the wrong type") {}
};

}  // namespace corvane
