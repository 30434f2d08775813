// Test doubles of the terminal pane's tests: a key-value store in memory
// that can be told to fail, and a daemon side for one session that records
// what it sent and feeds it frames.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "app/terminal/pane/terminal_view.h"
#include "app/terminal/terminal_session.h"
#include "ui/foundation/fake_loop.h"
#include "ui/testing/view_tester.h"

namespace corvane::testing {

// The emulator view's render box in the tester's scene.
inline RenderTerminal& terminalBoxIn(ui::ViewTester& t) {
  RenderTerminal* found = nullptr;
  std::function<void(ui::RenderBox&)> walk = [&](ui::RenderBox& b) {
    if (auto* r = dynamic_cast<RenderTerminal*>(&b)) found = r;
    for (ui::RenderBox* c : b.children()) walk(*c);
  };
  walk(t.binding().renderView());
  if (!found) throw std::runtime_error("no terminal view");
  return *found;
}

class PaneMemoryStore final : public LocalKeyValueStore {
 public:
  std::map<std::string, std::string> values;
  std::vector<std::pair<std::string, std::string>> writes;
  bool failReads = false, failWrites = false;

  Future<std::optional<std::string>> read(std::string key) override {
    if (failReads) return failed<std::optional<std::string>>();
    auto it = values.find(key);
    return Future<std::optional<std::string>>::ready(it == values.end() ? std::nullopt
                                                                        : std::optional<std::string>(it->second));
  }
  Future<void> write(std::string key, std::string value) override {
    writes.emplace_back(key, value);
    if (failWrites) return failed<void>();
    values[key] = value;
    return readyVoid();
  }
  Future<void> deleteKey(std::string key) override {
    values.erase(key);
    return readyVoid();
  }

 private:
  template <class T>
  static Future<T> failed() {
    return Future<T>::failed(std::runtime_error("store locked"));
  }
};

// A session with a fake daemon at its callbacks, opened and made live by
// a keyframe (`start`); `output` feeds the next output frame.
class PaneSessionHost {
 public:
  static constexpr const char* kStream = "0123abcd-4567-89ef-0123-456789abcdef";
  std::vector<std::pair<std::string, boost::json::object>> controls;
  std::vector<TerminalBinaryFrame> binaries;
  std::unique_ptr<TerminalSession> session;
  int64_t seq = 0;

  explicit PaneSessionHost(FakeLoop& loop, TerminalSessionOptions options = {}) : loop_(loop) {
    if (options.agentId.empty()) options.agentId = "a1";
    if (options.machineId.empty()) options.machineId = "m1";
    if (options.engine.empty()) options.engine = "claude";
    session = std::make_unique<TerminalSession>(
        std::move(options), TerminalSessionCallbacks{.requestRedial = [] { return readyVoid(); },
                                                     .sendControl =
                                                         [this](std::string type, boost::json::object payload) {
                                                           controls.emplace_back(std::move(type), std::move(payload));
                                                           return Future<bool>::ready(true);
                                                         },
                                                     .sendBinary =
                                                         [this](TerminalBinaryFrame frame) {
                                                           binaries.push_back(std::move(frame));
                                                           return Future<bool>::ready(true);
                                                         }});
  }
  ~PaneSessionHost() { session->dispose(); }

  // Opens, answers ready and sends a keyframe of `screen` at cols x rows.
  // The caller runs the loop afterwards.
  void start(const std::string& screen, int cols = 80, int rows = 24) {
    session->open().ignore();
    loop_.runUntilIdle();
    session
        ->handleFrame("terminal_ready", boost::json::object{{"requestId", session->requestId()},
                                                            {"agentId", session->options().agentId},
                                                            {"protocolVersion", 3},
                                                            {"streamId", kStream},
                                                            {"readOnly", false}})
        .ignore();
    loop_.runUntilIdle();
    keyframe(screen, cols, rows);
  }
  void keyframe(const std::string& screen, int cols, int rows) {
    TerminalBinaryFrame f{.kind = TerminalBinaryKind::keyframe, .streamId = kStream, .seq = ++seq};
    f.payload.assign(screen.begin(), screen.end());
    f.cols = cols;
    f.rows = rows;
    session->handleBinary(std::move(f)).ignore();
    loop_.runUntilIdle();
  }
  void output(const std::string& text) {
    TerminalBinaryFrame f{.kind = TerminalBinaryKind::output, .streamId = kStream, .seq = ++seq};
    f.payload.assign(text.begin(), text.end());
    session->handleBinary(std::move(f)).ignore();
    loop_.runUntilIdle();
  }
  // The bytes of every input frame, in order.
  std::string inputSent() const {
    std::string out;
    for (const auto& f : binaries)
      if (f.kind == TerminalBinaryKind::input) out.append(f.payload.begin(), f.payload.end());
    return out;
  }
  std::vector<boost::json::object> ofType(const std::string& type) const {
    std::vector<boost::json::object> out;
    for (const auto& [t, p] : controls)
      if (t == type) out.push_back(p);
    return out;
  }

 private:
  FakeLoop& loop_;
};

}  // namespace corvane::testing
