#include "app/core/launch_setup.h"

#include <array>

#include "app/core/json_rules.h"

namespace corvane {

namespace {

namespace json = boost::json;
using json_rules::field;

constexpr PermissionMode kClaudeModes[] = {
    {"auto", "Auto-approve", "Approves routine actions, checks risky ones", false},
    {"acceptEdits", "Accept edits", "Edits files freely, asks before commands", false},
    {"plan", "Plan first", "Reads and plans, changes nothing until you agree", false},
    {"ask", "Ask first", "Asks before acting, as Claude Code does", false},
    {"full", "Skip all checks", "No approvals and no safety checks. Risky", true},
};
constexpr PermissionMode kCodexModes[] = {
    {"readOnly", "Read only", "Reads and suggests, asks before any change", false},
    {"ask", "Ask first", "Asks before acting, as Codex does", false},
    {"auto", "Auto-approve", "Approves routine actions in the sandbox", false},
    {"full", "Full access", "No approvals and no sandbox. Risky", true},
};
constexpr PermissionMode kCursorModes[] = {
    {"auto", "Auto-approve", "Runs commands without asking", false},
    {"ask", "Ask first", "Asks before running commands", false},
};
constexpr PermissionMode kOpencodeModes[] = {
    {"auto", "Auto-approve", "Approves actions on its own", false},
    {"ask", "Ask first", "Asks before acting", false},
};

// The maker's internal environments; the text after "/" is the name part
// their launch folders begin with.
constexpr std::array<std::string_view, 3> kInternalLaunchIds{"ombrix/session-monitor", "ombrix/machine-monitor",
                                                             "ombrix/model-grid"};

bool isDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::span<const PermissionMode> permissionModesOf(std::string_view engine) {
  if (engine == "claude") return kClaudeModes;
  if (engine == "codex") return kCodexModes;
  if (engine == "cursor") return kCursorModes;
  if (engine == "opencode") return kOpencodeModes;
  return {};
}

bool engineOffersMode(std::string_view engine, std::string_view modeId) {
  for (const PermissionMode& m : permissionModesOf(engine))
    if (m.id == modeId) return true;
  return false;
}

bool permissionModeApproves(std::string_view modeId) { return modeId == "auto" || modeId == "full"; }

bool takesFirstTask(std::string_view engine) {
  return engine == "claude" || engine == "codex" || engine == "opencode" || engine == "omp" || engine == "hermes";
}

bool isInternalLaunchCorvane(const std::optional<std::string>& corvaneId) {
  if (!corvaneId) return false;
  for (std::string_view id : kInternalLaunchIds)
    if (*corvaneId == id) return true;
  return false;
}

bool isInternalLaunchFolder(std::string_view path) {
  for (std::string_view id : kInternalLaunchIds) {
    const std::string_view name = id.substr(id.find('/') + 1);
    for (std::size_t at = path.find(name); at != std::string_view::npos; at = path.find(name, at + 1)) {
      if (at != 0 && path[at - 1] != '/') continue;
      std::string_view rest = path.substr(at + name.size());
      // "-YYYY-MM-DD"
      if (rest.size() < 11 || rest[0] != '-' || rest[5] != '-' || rest[8] != '-') continue;
      if (!isDigits(rest.substr(1, 4)) || !isDigits(rest.substr(6, 2)) || !isDigits(rest.substr(9, 2))) continue;
      rest.remove_prefix(11);
      if (rest.empty() || rest[0] == '-') return true;
    }
  }
  return false;
}

std::optional<LaunchSetup> LaunchSetup::fromJson(const json::value& value) {
  const json::object* o = value.if_object();
  if (!o) return std::nullopt;
  const json::value& engineValue = field(value, "engine");
  if (!engineValue.is_string()) return std::nullopt;
  LaunchSetup s;
  s.engine = std::string(engineValue.as_string());
  s.corvane = json_rules::anyString(field(value, "corvane"));
  if (s.engine.empty() || s.engine.find('/') != std::string::npos || s.engine == "terminal" ||
      isInternalLaunchCorvane(s.corvane)) {
    return std::nullopt;
  }
  if (auto mode = json_rules::anyString(field(value, "permissionMode")); mode && engineOffersMode(s.engine, *mode)) {
    s.permissionMode = *mode;
  }
  const json::value& model = field(value, "model");
  if (auto id = json_rules::nonEmptyString(field(model, "id")); id && model.is_object()) {
    s.model = GridModel{.id = *id,
                        .node = json_rules::anyString(field(model, "node")).value_or(""),
                        .grid = json_rules::anyString(field(model, "grid"))};
  }
  const json::value& profile = field(value, "profile");
  if (s.engine == "codex" && profile.is_object()) {
    auto path = json_rules::anyString(field(profile, "path"));
    if (path && field(profile, "machineId").is_string()) {
      s.profile = LocalCodexProfile{.path = *path,
                                    .label = json_rules::anyString(field(profile, "label")).value_or("Profile")};
    }
  }
  s.machineId = json_rules::anyString(field(profile, "machineId"));
  return s;
}

json::object LaunchSetup::toJson() const {
  json::object o;
  o["engine"] = engine;
  if (corvane) o["corvane"] = *corvane;
  o["permissionMode"] = permissionMode;
  if (model) {
    json::value grid = model->grid ? json::value(*model->grid) : json::value(nullptr);
    o["model"] = json::object{{"id", model->id}, {"node", model->node}, {"grid", std::move(grid)}};
  }
  if (profile) {
    json::value machine = machineId ? json::value(*machineId) : json::value(nullptr);
    o["profile"] = json::object{{"path", profile->path}, {"label", profile->label}, {"machineId", std::move(machine)}};
  }
  return o;
}

std::optional<EngineAvailability> EngineAvailability::fromJson(const json::value& value) {
  if (!value.is_object()) return std::nullopt;
  auto engine = json_rules::nonEmptyString(field(value, "engine"));
  if (!engine) return std::nullopt;
  EngineAvailability a;
  a.engine = *engine;
  a.installed = json_rules::isTrue(field(value, "installed"));
  a.installable = json_rules::isTrue(field(value, "installable"));
  a.waitsForDownload = json_rules::isTrue(field(value, "waitsForDownload"));
  a.supportsCodexHome = a.engine == "codex" && json_rules::isTrue(field(value, "supportsCodexHome"));
  a.signedIn = json_rules::flag(field(value, "signedIn"));
  if (auto at = json_rules::finiteNumber(field(value, "lastUsedAt"));
      at && *at > -9.2e18 && *at < 9.2e18) {
    a.lastUsedAt = static_cast<int64_t>(*at);
  }
  return a;
}

}  // namespace corvane
