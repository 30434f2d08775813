// Typed daemon requests. A request type names its frame type, its time-out
// and how its reply reads; sendRequest sends it through the connection's
// string form (WsConn::request) and answers the typed reply.
//
//   struct AgentsList {
//     static constexpr std::string_view kType = "agents_list";
//     static constexpr Duration kTimeout = 20s;
//     using Reply = std::vector<std::string>;
//     bool verbose = false;
//     json::object payload() const { return {{"verbose", verbose}}; }  // optional
//     static Reply readReply(const json::object& reply);  // throws when malformed
//   };
//   auto listing = sendRequest(*conn, AgentsList{.verbose = true});
//   std::vector<std::string> ids = co_await listing;
//
// The request fails as WsConn::request does (refusal, time-out, rejection);
// a reply the reader throws on fails it with DaemonReplyError.
#pragma once

#include <concepts>
#include <exception>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "app/platform/failure.h"
#include "app/ws/ws_conn.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

template <class R>
concept DaemonRequest = requires(const json::object& reply) {
  { R::kType } -> std::convertible_to<std::string_view>;
  { R::kTimeout } -> std::convertible_to<Duration>;
  typename R::Reply;
  { R::readReply(reply) } -> std::convertible_to<typename R::Reply>;
};

// A reply the request's reader could not read.
class DaemonReplyError : public Failure {
 public:
  DaemonReplyError(std::string type, const std::string& reason)
      : Failure("WS reply to " + type + " is malformed: " + reason), type_(std::move(type)) {}
  const std::string& type() const { return type_; }

 private:
  std::string type_;
};

// The typed reply; DaemonReplyError, naming the request's type and the
// reader's reason, when the reader throws.
template <DaemonRequest R>
typename R::Reply readDaemonReply(const json::object& reply) {
  try {
    return R::readReply(reply);
  } catch (...) {
    throw DaemonReplyError(std::string(R::kType), describeException(std::current_exception()));
  }
}

template <DaemonRequest R>
Future<typename R::Reply> sendRequest(WsConn& conn, [[maybe_unused]] R request) {
  json::object payload;
  if constexpr (requires { { request.payload() } -> std::convertible_to<json::object>; }) payload = request.payload();
  auto pending = conn.request(std::string(R::kType), std::move(payload), R::kTimeout);
  json::object reply = co_await pending;
  co_return readDaemonReply<R>(reply);
}

}  // namespace corvane
