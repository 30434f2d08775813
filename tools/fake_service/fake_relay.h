// A test double of the service's relay WebSocket on loopback (ws, or wss
// with a fresh test certificate). It checks the subprotocol credential
// (closing with 4401 when refused), answers the machine selection, plays
// each machine daemon's end-to-end role (welcome, sealed replies, rekeys,
// "e2e_denied") through FakeE2eePeer, runs the observer handshake of a
// share, and closes sessions with codes and reasons on request.
//
//   FakeRelay relay({.tls = true});
//   relay.addMachine("m1", machineIdentity);
//   ... connect to relay.wsBase() + "/api/web-ws?..." trusting relay.rootCertificatePem() ...
//   relay.latestSession()->rekey();
//
// It runs on its own thread; every method is thread-safe. Never listens
// beyond loopback.
#pragma once

#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/e2ee/e2ee_identity.h"
#include "app/e2ee/terminal_frame.h"

namespace corvane::fake {

namespace json = boost::json;

// One client socket as the relay sees it.
class FakeRelaySession {
 public:
  void sendText(std::string text);
  void sendBinary(std::string bytes);
  void close(int code, std::string reason);
  void sendFrame(const std::string& type, json::object payload);

  // The machine's daemon: a frame sealed with its next pairwise counter, and
  // the exact text sent (to replay or tamper with).
  std::string sendSealed(const std::string& type, json::object payload);
  // Sends "e2e_rekey" with a fresh group key; the new epoch.
  std::string rekey();
  // A group frame under the current group key and epoch.
  void sendGroup(const std::string& type, json::object payload, int64_t counter);

  std::string path() const;
  std::string query() const;
  std::string subprotocol() const;
  bool established() const;

  struct State;
  std::shared_ptr<State> state_;
};

class FakeRelay {
 public:
  struct Options {
    bool tls = false;
    // The credentials accepted as the subprotocol; others close with 4401.
    std::vector<std::string> acceptedTokens{"access-1"};
    // Seals and opens terminal frames for the machines' daemons.
    std::shared_ptr<const TerminalPlainCodec> terminalCodec;
  };

  FakeRelay();
  explicit FakeRelay(Options options);
  ~FakeRelay();
  FakeRelay(const FakeRelay&) = delete;
  FakeRelay& operator=(const FakeRelay&) = delete;

  int port() const { return port_; }
  // "ws://127.0.0.1:<port>" or "wss://localhost:<port>".
  std::string wsBase() const;
  // The certificate authority that signed the wss certificate.
  const std::string& rootCertificatePem() const { return rootPem_; }

  void setAcceptedTokens(std::vector<std::string> tokens);
  // Machines whose daemon the relay plays, with the daemon's signing key.
  void addMachine(const std::string& machineId, E2eeIdentity identity);
  // Hellos are answered with "e2e_denied".
  void setDenyE2e(bool deny);
  // The reply payload of requests of a type (besides requestId); requests
  // of other types are echoed.
  void reply(const std::string& type, json::object payload);
  // Requests of a type get no reply ("observer_hello": no welcome).
  void silence(const std::string& type);
  // A share an observer may watch, answered with this welcome payload.
  void addShare(const std::string& shareId, json::object welcomePayload);
  // The next sessions accepted are closed at once with code and reason, in
  // order (after the credential check).
  void closeNextWith(int code, std::string reason);

  size_t sessionCount() const;
  std::shared_ptr<FakeRelaySession> session(size_t index) const;
  std::shared_ptr<FakeRelaySession> latestSession() const;
  // Frames as the daemon saw them (opened), in arrival order.
  std::vector<json::object> received() const;
  std::vector<json::object> receivedOfType(const std::string& type) const;
  // Every text message from clients, as it arrived.
  std::vector<std::string> rawReceived() const;
  // Sealed client frames the daemon could not open.
  size_t refusedFrames() const;

  struct Impl;

 private:
  Options options_;
  int port_ = 0;
  std::string rootPem_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::fake
