#include "app/core/home_dir.h"

namespace corvane {

namespace {
std::optional<std::string> nonEmpty(const Environment& env, const char* name) {
  auto v = env.get(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}
}  // namespace

std::optional<std::string> maybeHomeDir(const Environment& environment, bool isWindows) {
  if (isWindows) {
    if (auto profile = nonEmpty(environment, "USERPROFILE")) return profile;
    auto drive = nonEmpty(environment, "HOMEDRIVE");
    auto path = nonEmpty(environment, "HOMEPATH");
    if (drive && path) return *drive + *path;
    return nonEmpty(environment, "HOME");
  }
  if (auto home = nonEmpty(environment, "HOME")) return home;
  return nonEmpty(environment, "USERPROFILE");
}

std::string homeDir(const Environment& environment, bool isWindows) {
  auto home = maybeHomeDir(environment, isWindows);
  if (!home) throw HomeDirError();
  return *home;
}

}  // namespace corvane
