// Test doubles of the process seam: a launcher that records what it was asked
// to start and hands out scripted children that finish when the test says.
//
//   FakeProcessLauncher launcher;
//   launcher.script = [](const ProcessCommand&) { return FakeChild::finished(0, {"{\"ok\":true}"}); };
//   ... code under test starts a process ...
//   EXPECT_EQ(launcher.started[0].arguments[0], "auth");
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/platform/process_launcher.h"

namespace corvane {

class FakeChild final : public ChildProcess {
 public:
  // A child that has already written `out` and `err` and exited with `code`.
  static std::shared_ptr<FakeChild> finished(int code, std::vector<std::string> out = {},
                                             std::vector<std::string> err = {}) {
    auto c = std::make_shared<FakeChild>();
    for (auto& l : out) c->out_.push(std::move(l));
    for (auto& l : err) c->err_.push(std::move(l));
    c->exit(code);
    return c;
  }
  // A child that runs until it is ended; `exitsOnTerminate` false makes it
  // ignore the termination signal (only a kill ends it).
  static std::shared_ptr<FakeChild> running(bool exitsOnTerminate = true) {
    auto c = std::make_shared<FakeChild>();
    c->exitsOnTerminate_ = exitsOnTerminate;
    return c;
  }

  LineQueue& stdoutLines() override { return out_; }
  LineQueue& stderrLines() override { return err_; }
  Future<int> exitCode() override { return exit_.future(); }
  void writeInput(std::string data) override { input += data; }
  Future<void> closeInput() override {
    inputClosed = true;
    return readyVoid();
  }
  bool terminate() override {
    if (exited_) return false;
    ++terminations;
    if (exitsOnTerminate_) exit(-15);
    return true;
  }
  bool kill() override {
    if (exited_) return false;
    ++kills;
    exit(-9);
    return true;
  }
  bool hasExited() const override { return exited_; }

  // Ends both streams and completes the exit code.
  void exit(int code) {
    if (exited_) return;
    exited_ = true;
    out_.finish();
    err_.finish();
    exit_.complete(code);
  }

  std::string input;
  bool inputClosed = false;
  int terminations = 0;
  int kills = 0;

 private:
  LineQueue out_;
  LineQueue err_;
  Completer<int> exit_;
  bool exited_ = false;
  bool exitsOnTerminate_ = true;
};

class FakeProcessLauncher final : public ProcessLauncher {
 public:
  std::shared_ptr<ChildProcess> start(const ProcessCommand& command) override {
    started.push_back(command);
    auto child = script ? script(command) : FakeChild::finished(0);
    children.push_back(child);
    return child;
  }

  // Decides each child; may throw ProcessFailure to refuse the start.
  std::function<std::shared_ptr<FakeChild>(const ProcessCommand&)> script;
  std::vector<ProcessCommand> started;
  std::vector<std::shared_ptr<FakeChild>> children;
};

}  // namespace corvane
