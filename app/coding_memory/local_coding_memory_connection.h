// A plaintext loopback connection to this computer's daemon for coding
// memory, apart from the machine connections. It belongs to one signed-in
// user, one sign-in and one local endpoint: once any of them changes it
// refuses, closes itself for good and tells its listeners.
//
//   auto c = std::make_shared<LocalCodingMemoryConnection>(endpoint, ownerCheck, transport, machineId, onClosed);
//   json::object reply = co_await c->request({{"action", "status"}});  // frame "pair", verb "memory"
//   c->dispose();
//
// UI loop only. Requests fail with CodingMemoryFailure, or with the
// socket's closed error when it closes while they wait.
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <string>

#include "app/coding_memory/coding_memory_failure.h"
#include "app/ws/connection_status.h"
#include "app/ws/local_cli_discovery.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

namespace json = boost::json;

class LocalDaemonTransport;

// What the connection needs of its socket (a daemon connection in the
// application; tests give their own).
class CodingMemorySocket {
 public:
  struct Hooks {
    std::function<void(ConnectionStatus)> status;
    std::function<void(const std::string& message)> authenticationFailed;
  };
  virtual ~CodingMemorySocket() = default;
  // Starts connecting; does not wait.
  virtual void connect() = 0;
  // Fails with WsRequestTimeout when not ready in time.
  virtual Future<void> waitUntilReady(Duration timeout) = 0;
  // Fails with WsRequestFailure for a reply with `error`, WsRequestTimeout.
  virtual Future<json::object> request(const std::string& type, json::object payload, Duration timeout) = 0;
  // Starts closing; what waits fails with the closed error.
  virtual void close() = 0;
};

class LocalCodingMemoryConnection final : public ChangeNotifier {
 public:
  static constexpr Duration kReadyWithin = std::chrono::seconds(5);
  static constexpr Duration kReplyWithin = std::chrono::seconds(8);
  using SocketFactory = std::function<std::unique_ptr<CodingMemorySocket>(CodingMemorySocket::Hooks)>;

  // A daemon connection of the tool kind to the endpoint's address.
  LocalCodingMemoryConnection(const LocalCliEndpoint& endpoint, std::function<bool()> ownerCheck,
                              std::shared_ptr<LocalDaemonTransport> transport, std::string machineId,
                              std::function<void()> onInvalidated);
  LocalCodingMemoryConnection(SocketFactory socket, std::function<bool()> ownerCheck,
                              std::function<void()> onInvalidated);
  ~LocalCodingMemoryConnection() override;

  bool valid() const;
  int64_t epoch() const { return epoch_; }
  bool closed() const { return closed_; }
  // The reply of a request with `verb` "memory"; see the header's note.
  Future<json::object> request(json::object payload);
  // Closes for good; once only.
  void invalidate();
  void dispose() override;

 private:
  void check();
  void statusChanged(ConnectionStatus status);
  Future<json::object> ask(json::object payload);

  std::function<bool()> ownerCheck_;
  std::function<void()> onInvalidated_;
  std::unique_ptr<CodingMemorySocket> socket_;
  bool closed_ = false;
  bool connectStarted_ = false;
  int64_t epoch_ = 0;
  Lifetime lifetime_;
};

}  // namespace corvane
