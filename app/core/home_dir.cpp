#include "app/core/home_dir.h"

#include "app/core/state_error.h"

namespace corvane {

namespace {

std::optional<std::string> nonEmpty(const Environment& env, const char* name) {
  auto v = env.get(name);
  if (v && !v->empty()) return v;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> maybeHomeDir(const Environment& env, bool windowsRules) {
  if (windowsRules) {
    if (auto p = nonEmpty(env, "USERPROFILE")) return p;
    auto drive = nonEmpty(env, "HOMEDRIVE");
    auto path = nonEmpty(env, "HOMEPATH");
    if (drive && path) return *drive + *path;
  }
  return nonEmpty(env, "HOME");
}

std::string homeDir(const Environment& env, bool windowsRules) {
  auto home = maybeHomeDir(env, windowsRules);
  if (!home) throw StateError("Could not resolve the current user home directory");
  return *home;
}

}  // namespace corvane
