// A test double of the local daemon, speaking the daemon's side on
// loopback: GET /api/status, the WebSocket frame protocol (machine
// selection, replies by requestId, refusals, events, large and binary
// frames, close with a code and reason), the record and token files, and
// the trusted-pipe proof over a Unix-domain socket.
//
//   FakeDaemon daemon;                                   // 127.0.0.1, ephemeral port
//   daemon.reply("agents_list", {.payload = {{"agents", json::array()}}});
//   ... connect to daemon.wsUrl() ...
//   daemon.latestSession()->sendFrame("agent_changed", {{"id", "a1"}});
//
// It runs on its own thread; every method is thread-safe. Never listens
// beyond loopback.
#pragma once

#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::fake {

namespace json = boost::json;

struct ScriptedReply {
  json::object payload;                 // reply fields besides requestId
  std::optional<std::string> error;     // a refusal
  std::optional<std::string> detail;
  std::optional<std::string> type;      // default "<type>_result"; "" leaves it out
  bool silent = false;                  // never answer
  std::chrono::milliseconds delay{0};   // real time, on the daemon's thread

  static ScriptedReply with(json::object payload) {
    ScriptedReply r;
    r.payload = std::move(payload);
    return r;
  }
  static ScriptedReply refusal(std::string error, std::optional<std::string> detail = std::nullopt,
                               std::optional<std::string> type = std::nullopt) {
    ScriptedReply r;
    r.error = std::move(error);
    r.detail = std::move(detail);
    r.type = std::move(type);
    return r;
  }
  static ScriptedReply silence() {
    ScriptedReply r;
    r.silent = true;
    return r;
  }
};

enum class SelectBehaviour { accept, refuse, silent, close };
enum class PipeProof { good, none, upperCase, clientDirection };

// One WebSocket of a client.
class FakeSession {
 public:
  virtual ~FakeSession() = default;
  virtual void sendText(std::string text) = 0;
  virtual void sendBinary(std::string bytes) = 0;
  virtual void close(int code, std::string reason) = 0;
  void sendFrame(const std::string& type, json::object payload);
  std::string machineId() const;
  bool viaPipe() const { return viaPipe_; }
  void markViaPipe() { viaPipe_ = true; }

 protected:
  friend class FakeDaemon;
  friend struct FakeDaemonAccess;
  mutable std::mutex mutex_;
  std::string machineId_;
  bool viaPipe_ = false;
};

class FakeDaemon {
 public:
  struct Options {
    std::string computerId = "0123456789abcdef0123456789abcdef";
    std::vector<std::string> machines{"machine-1"};
    std::string wsPath = "/ws";
    // When set, the trusted pipe is served at <pipeSocketDir>/corvane-<pipeId>.sock.
    std::string pipeSocketDir;
    std::string pipeId = "00112233445566778899aabbccddeeff";
    // The proof key as 64 hex digits; a fresh random one when empty.
    std::string tokenHex;
    // The loopback port; 0 takes an ephemeral one.
    int port = 0;
  };

  // An HTTP answer of a handler given to onHttp().
  struct HttpAnswer {
    int status = 200;
    std::string body;
  };
  using HttpHandler = std::function<std::optional<HttpAnswer>(const std::string& method, const std::string& target,
                                                              const std::string& body)>;

  FakeDaemon();
  explicit FakeDaemon(Options options);
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const;
  std::string wsUrl() const;
  const Options& options() const { return options_; }
  std::string pipePath() const;  // \\.\pipe\corvane-<pipeId>

  // Scripting.
  void reply(const std::string& type, ScriptedReply reply);
  void setSelect(SelectBehaviour behaviour, std::string errorOrReason = "", int closeCode = 0);
  void setStatus(json::object document);
  void setStatusHttpCode(int code);
  // Gets every HTTP request but /api/status and the WebSocket upgrade
  // first; none leaves it to the daemon's own answers.
  void onHttp(HttpHandler handler);
  // Gets every frame first; true when it handled the frame itself.
  void onFrame(std::function<bool(FakeSession&, const json::object&)> handler);
  // Puts `handler` before the current frame handler, which gets the frames
  // it leaves.
  void addFrameHandler(std::function<bool(FakeSession&, const json::object&)> handler);
  // Gets every binary message a client sends (ignored without a handler).
  void onBinary(std::function<void(FakeSession&, const std::string&)> handler);
  void setPipeProof(PipeProof proof);
  void setPipeUpgradeStatus(int status);
  void setPipeSilent(bool silent);
  // Refuses new TCP connections from now on (the port stays taken).
  void stopAccepting();

  // Observations. received() holds the latest 4096 frames.
  std::vector<json::object> received() const;
  std::vector<json::object> receivedOfType(const std::string& type) const;
  size_t sessionCount() const;
  std::shared_ptr<FakeSession> session(size_t index) const;
  std::shared_ptr<FakeSession> latestSession() const;
  size_t statusRequests() const;
  size_t pipeRequests() const;
  // Pipe connections a client still holds open.
  size_t openPipeConnections() const;

  // daemon-<port>.json (pipe, port) and daemon-token in `dataDir`.
  void writeRecords(const std::string& dataDir, std::optional<int> recordedPort = std::nullopt) const;
  json::object defaultStatus() const;

  struct Impl;

 private:
  std::string unixSocketPath() const;
  Options options_;
  int port_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::fake
