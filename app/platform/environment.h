// The process environment behind an interface, so code that reads
// variables (home folder, test-run marker, data-folder overrides) is tested
// with a plain map.
//
//   std::optional<std::string> home = env.get("HOME");
#pragma once

#include <map>
#include <optional>
#include <string>

namespace corvane {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; none when unset (an empty value is returned as "").
  virtual std::optional<std::string> get(const std::string& name) const = 0;
  virtual std::map<std::string, std::string> all() const = 0;
  virtual int processId() const = 0;

  // The environment of this process.
  static const Environment& process();
};

class FakeEnvironment final : public Environment {
 public:
  FakeEnvironment() = default;
  explicit FakeEnvironment(std::map<std::string, std::string> vars, int pid = 4242)
      : vars_(std::move(vars)), pid_(pid) {}
  std::optional<std::string> get(const std::string& name) const override {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> all() const override { return vars_; }
  int processId() const override { return pid_; }
  void set(const std::string& name, std::string value) { vars_[name] = std::move(value); }
  void unset(const std::string& name) { vars_.erase(name); }

 private:
  std::map<std::string, std::string> vars_;
  int pid_ = 4242;
};

}  // namespace corvane
