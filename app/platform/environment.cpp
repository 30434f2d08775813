#include "app/platform/environment.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
extern char** environ;
#endif

namespace corvane {

namespace {
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  }
  std::map<std::string, std::string> all() const override {
    std::map<std::string, std::string> out;
    for (char** e = environ; e && *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (!eq || eq == *e) continue;
      out.emplace(std::string(static_cast<const char*>(*e), eq), std::string(eq + 1));
    }
    return out;
  }
  int processId() const override { return static_cast<int>(getpid()); }
};
}  // namespace

const Environment& Environment::process() {
  static ProcessEnvironment env;
  return env;
}

}  // namespace corvane
