// Test fixture: a home folder whose ~/.corvane/bin/corvane is the fake tool
// (tools/fake_corvane), a script for it and what it recorded.
//
//   FakeCorvaneHome tool;
//   tool.script(R"({"login": {"steps": [...], "exit": 1}})");
//   CorvaneCliRunner runner = tool.runner();
//   ... tool.argvs(), tool.stdinText() ...
#pragma once

#include <unistd.h>

#include <boost/json.hpp>
#include <sstream>

#include "app/core/corvane_cli_runner.h"
#include "app/platform/file_system.h"

namespace corvane {

class FakeCorvaneHome {
 public:
  FakeCorvaneHome() {
    auto& fs = LocalFileSystem::instance();
    fs.createDirectories(home_ / ".corvane/bin");
    ::symlink(FAKE_CORVANE_PATH, (home_ / ".corvane/bin/corvane").c_str());
    env_ = FakeEnvironment({{"HOME", home_.path()},
                            {"PATH", ""},
                            {"FAKE_CORVANE_SCRIPT", scriptPath()},
                            {"FAKE_CORVANE_RECORD", recordPath()}});
  }

  void script(const std::string& json) { LocalFileSystem::instance().writeFile(scriptPath(), json); }
  CorvaneCliRunner runner(Duration timeout = std::chrono::seconds(30)) const {
    return CorvaneCliRunner({.runTimeout = timeout, .environment = &env_, .launcher = &launcher_});
  }
  FakeEnvironment& environment() { return env_; }

  std::vector<boost::json::object> records() const {
    std::vector<boost::json::object> out;
    auto text = LocalFileSystem::instance().readFile(recordPath()).value_or("");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) out.push_back(boost::json::parse(line).as_object());
    }
    return out;
  }
  // argv of each run, in order.
  std::vector<std::vector<std::string>> argvs() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : records()) {
      if (!r.contains("argv")) continue;
      std::vector<std::string> args;
      for (const auto& a : r.at("argv").as_array()) args.emplace_back(a.as_string());
      out.push_back(args);
    }
    return out;
  }
  // Everything the runs read from their input, concatenated.
  std::string stdinText() const {
    std::string all;
    for (const auto& r : records()) {
      if (r.contains("stdin")) all += std::string(r.at("stdin").as_string());
    }
    return all;
  }
  // True once every started tool has exited and its output has ended, as
  // seen on the loop.
  bool allExited() const {
    for (const auto& c : launcher_.children) {
      if (!c->exitCode().isComplete() || !c->stdoutLines().closed() || !c->stderrLines().closed()) return false;
    }
    return true;
  }
  const std::vector<std::shared_ptr<ChildProcess>>& children() const { return launcher_.children; }
  bool recorded(const char* key) const {
    for (const auto& r : records()) {
      if (r.contains(key)) return true;
    }
    return false;
  }

 private:
  std::string scriptPath() const { return home_ / "script.json"; }
  std::string recordPath() const { return home_ / "record.ndjson"; }

  // This computer's processes, keeping a handle on each child.
  struct KeepingLauncher final : ProcessLauncher {
    std::shared_ptr<ChildProcess> start(const ProcessCommand& command) override {
      children.push_back(ProcessLauncher::system().start(command));
      return children.back();
    }
    std::vector<std::shared_ptr<ChildProcess>> children;
  };

  TempDir home_;
  FakeEnvironment env_;
  mutable KeepingLauncher launcher_;
};

}  // namespace corvane
