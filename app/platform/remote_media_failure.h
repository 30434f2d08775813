#pragma once

#include <exception>

#include "app/platform/failure.h"

namespace corvane {

// A remote media read or download that failed, with the sentence to show.
class RemoteMediaException : public Failure {
 public:
  using Failure::Failure;
};

// A remote media download that was cancelled: ends without a message.
class RemoteMediaCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "remote media download cancelled"; }
};

}  // namespace corvane
