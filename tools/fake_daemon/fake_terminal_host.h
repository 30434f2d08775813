// The terminal protocol's daemon side for the fake daemon: the
// terminal_capabilities reply (protocol version 3), terminal_open answered by
// terminal_ready and a keyframe, output streamed as zlib-compressed binary
// frames from a real pseudo-terminal running a program, input and pastes
// written to it, resize, ACK, sync frames for terminal_alive and keyframes
// for terminal_resync.
//
//   FakeDaemon daemon;
//   FakeTerminalHost host(daemon, {.command = {"/bin/sh"}});
//   ... a client opens agent "a1" ...
//   host.waitForScreen("a1", "hello");
//
// Each agent's program lives as long as the host, across reopened streams
// and dropped connections, as a terminal multiplexer's would. It handles
// the terminal frames ahead of the daemon's other frame handlers, and ends
// every frame handler when it goes. Thread-safe.
#pragma once

#include <boost/json.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/fake_daemon/fake_daemon.h"

namespace corvane::fake {

struct FakeTerminalHostOptions {
  std::vector<std::string> command{"/bin/sh"};
  json::object features{};  // the capabilities' feature switches; all on but two when empty
  bool readOnly = false;
};

class FakeTerminalHost {
 public:
  using Options = FakeTerminalHostOptions;

  explicit FakeTerminalHost(FakeDaemon& daemon, Options options = {});
  ~FakeTerminalHost();
  FakeTerminalHost(const FakeTerminalHost&) = delete;
  FakeTerminalHost& operator=(const FakeTerminalHost&) = delete;

  // Observations.
  std::optional<std::string> streamOf(const std::string& agentId) const;
  std::string screenText(const std::string& agentId) const;
  std::optional<std::pair<int, int>> ptySize(const std::string& agentId) const;
  size_t keyframesSent(const std::string& agentId) const;
  int64_t lastAck(const std::string& agentId) const;
  // Waits in real time (bounded) until the agent's screen holds `text`.
  bool waitForScreen(const std::string& agentId, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  struct Agent;

 private:
  bool handle(FakeSession& session, const json::object& frame);
  void handleBinary(FakeSession& session, const std::string& bytes);
  std::shared_ptr<FakeSession> sharedOf(FakeSession& session) const;
  std::shared_ptr<Agent> agentOfStream(const std::string& streamId) const;
  std::shared_ptr<Agent> agent(const std::string& agentId) const;

  FakeDaemon& daemon_;
  Options options_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Agent>> agents_;
};

}  // namespace corvane::fake
