// The base of the failures the application's subsystems raise on purpose.
// Each says whether trying the same thing again later may succeed and what
// the user is shown, so callers classify a failure without knowing its type.
//
//   class ServiceBusy : public Failure {
//    public:
//     ServiceBusy() : Failure("the service is busy") {}
//     bool transient() const override { return true; }
//   };
//   banner("Could not load machines: " + userTextOf(error));
//   if (isTransient(error)) retryLater();
//
// Header only for the class, so every build that includes it links.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace corvane {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // Worth trying again as it was: a time-out, a lost connection, a busy
  // service. False unless a failure knows better.
  virtual bool transient() const { return false; }
  // The sentence shown to the user; the text form unless a failure has a
  // better one.
  virtual std::string userText() const { return what(); }
};

// The text form of any failure, for a log line: what() of a standard
// exception, "unknown error" for anything else, empty for none.
std::string describeException(std::exception_ptr e);
// userText() of a Failure, otherwise as describeException.
std::string userTextOf(std::exception_ptr e);
// transient() of a Failure; false for anything else.
bool isTransient(std::exception_ptr e);

}  // namespace corvane
