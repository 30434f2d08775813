// A strict, bounded HTTP/1.1 answer reader over a pushed byte stream (the
// daemon's private pipe): the status line and headers, then a body by
// content length, by chunks or up to the end, and after an upgrade every
// byte that follows the head.
//
//   HttpReader reader;
//   conn->listen([&](std::string c) { reader.feed(std::move(c)); },
//                [&](std::exception_ptr e) { reader.end(e); });
//   HttpHead head = co_await reader.head();
//   std::string body = co_await reader.body(head);
//
// No limit lets the peer make it buffer without end. Failures are
// PipeProtocolError, or PipeBroken when the input ends too early.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/future.h"

namespace corvane {

using PipeHeaders = std::map<std::string, std::vector<std::string>>;

struct HttpHead {
  int status = 0;
  PipeHeaders headers;  // lower-case name -> values in arrival order
  // The values joined with ", ", or none when absent.
  std::optional<std::string> value(const std::string& lowerName) const;
};

struct PipeHttpResponse {
  int status = 0;
  PipeHeaders headers;
  std::string body;
};

class HttpReader {
 public:
  static constexpr size_t kMaxLine = 65536;
  static constexpr size_t kMaxHeaders = 65536;
  static constexpr size_t kMaxTrailer = 65536;
  static constexpr size_t kMaxBody = 16u * 1024 * 1024;

  HttpReader() : state_(std::make_shared<State>()) {}

  // Input side.
  void feed(std::string chunk);
  // The input ended: cleanly (null) or with a failure.
  void end(std::exception_ptr failure = nullptr);

  Future<HttpHead> head();
  Future<std::string> body(const HttpHead& head);
  // Hands on the unread bytes, then every further chunk, then the end.
  void remaining(std::function<void(std::string)> onData, std::function<void(std::exception_ptr)> onEnd);
  // Stops reading; later input is dropped.
  void cancel();

 private:
  struct State {
    std::string buffer;
    size_t pos = 0;
    std::vector<std::string> chunks;
    size_t queuedBytes = 0;
    bool ended = false;
    bool done = false;
    bool cancelled = false;
    std::exception_ptr failure;
    std::optional<Completer<bool>> waiter;
    std::function<void(std::string)> forwardData;
    std::function<void(std::exception_ptr)> forwardEnd;
  };
  Future<bool> more();
  Future<std::string> line();
  Future<std::string> take(size_t count);

  std::shared_ptr<State> state_;
};

}  // namespace corvane
