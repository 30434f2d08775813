// The one failure of coding-memory requests, and the sentence each one
// shows.
//
//   try { co_await connection.request(payload); }
//   catch (...) { banner(codingMemoryError(std::current_exception())); }
#pragma once

#include <exception>
#include <string>

#include "app/platform/failure.h"

namespace corvane {

// `code` comes from the local service's reply or from the client
// ("OWNER_CHANGED", "CONNECTION_CHANGED", "TIMEOUT", "MEMORY_UNAVAILABLE", …).
class CodingMemoryFailure : public Failure {
 public:
  explicit CodingMemoryFailure(std::string code) : Failure("Coding memory: " + code), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// The text shown for any failure of a coding-memory operation.
std::string codingMemoryError(std::exception_ptr error);

}  // namespace corvane
