// Failures of the daemon's private-pipe route. Every one carries a fixed
// message; callers that only classify failures catch PipeFailure.
//
//   try { co_await pipe.request(...); } catch (const PipeFailure& f) { ... }
#pragma once

#include <stdexcept>
#include <string>

#include "app/platform/failure.h"

namespace corvane {

class PipeFailure : public Failure {
 public:
  using Failure::Failure;
};

class PipeBroken : public PipeFailure {
 public:
  PipeBroken() : PipeFailure("The Corvane daemon closed its private pipe.") {}
};

class PipeIoFailed : public PipeFailure {
 public:
  explicit PipeIoFailed(int code = -1)
      : PipeFailure("Reading or writing the Corvane daemon's private pipe failed."), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class PipeOpenFailed : public PipeFailure {
 public:
  explicit PipeOpenFailed(int code) : PipeFailure("The Corvane daemon's private pipe could not be opened."), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class PipeAbsent : public PipeFailure {
 public:
  PipeAbsent() : PipeFailure("The Corvane daemon's private pipe is not open.") {}
};

class PipeBusy : public PipeFailure {
 public:
  PipeBusy() : PipeFailure("The Corvane daemon's private pipe stayed busy.") {}
};

class PipeRecordMissing : public PipeFailure {
 public:
  PipeRecordMissing() : PipeFailure("The Corvane daemon on this computer records no private pipe.") {}
};

class PipeProtocolError : public PipeFailure {
 public:
  explicit PipeProtocolError(const std::string& message) : PipeFailure(message) {}
};

class PipeUnproven : public PipeFailure {
 public:
  PipeUnproven() : PipeFailure("Something other than Corvane answered on its private pipe.") {}
};

}  // namespace corvane
