#include "app/core/engine_identity.h"

#include <array>

#include "app/core/text_units.h"

namespace corvane {

namespace {

struct KnownEngine {
  const char* id;
  const char* name;
  const char* category;
};

constexpr std::array<KnownEngine, 5> kEngines{{
    {"claude", "Claude", "Code"},
    {"codex", "Codex", "Code"},
    {"cursor", "Cursor", "Code"},
    {"opencode", "OpenCode", "Code"},
    {"terminal", "Terminal", "Terminal"},
}};

}  // namespace

EngineIdentity engineIdentity(std::string_view engine) {
  const std::string id = toLowerAscii(trimWhiteSpace(engine));
  if (id.empty()) return {"", "Agent", "Agent"};
  for (const KnownEngine& e : kEngines) {
    if (id == e.id) return {e.id, e.name, e.category};
  }
  std::string name(trimWhiteSpace(engine));
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return {id, name, "Agent"};
}

}  // namespace corvane
