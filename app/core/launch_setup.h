// How an agent is launched: engine, catalog entry, permission mode, local
// model, Codex profile and machine, with its JSON form; the permission
// modes of each engine; an engine's availability on a machine; and the
// maker's internal launches, which are never remembered as user choices.
//
//   auto setup = LaunchSetup::fromJson(stored);      // none when unusable
//   boost::json::object json = setup->toJson();
//   for (const PermissionMode& m : permissionModesOf("claude")) ...
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/json.hpp>

namespace corvane {

// One local model of a machine's model grid.
struct GridModel {
  std::string id{};
  std::string node{};                 // may be empty
  std::optional<std::string> grid{};  // the grid's name
  std::optional<std::string> unavailableReason{};
  bool operator==(const GridModel&) const = default;
};

// A local Codex profile folder.
struct LocalCodexProfile {
  std::string path{};
  std::string label{};
  bool operator==(const LocalCodexProfile&) const = default;
};

struct PermissionMode {
  std::string_view id{};
  std::string_view label{};
  std::string_view detail{};
  bool risky = false;
};

struct LaunchSetup {
  std::string engine{};  // non-empty, without "/", never "terminal"
  std::optional<std::string> corvane{};
  std::string permissionMode = "auto";
  std::optional<GridModel> model{};
  std::optional<LocalCodexProfile> profile{};  // engine "codex" only
  std::optional<std::string> machineId{};

  // None unless `json` is an object with a usable engine outside the
  // internal launches; a mode the engine does not offer reads as "auto".
  static std::optional<LaunchSetup> fromJson(const boost::json::value& json);
  boost::json::object toJson() const;
  bool operator==(const LaunchSetup&) const = default;
};

// The engine's modes in their order; empty for engines without modes.
std::span<const PermissionMode> permissionModesOf(std::string_view engine);
bool engineOffersMode(std::string_view engine, std::string_view modeId);
// Modes that approve actions without asking.
bool permissionModeApproves(std::string_view modeId);

struct EngineAvailability {
  std::string engine{};
  bool installed = false;
  bool supportsCodexHome = false;
  bool installable = false;
  std::optional<bool> signedIn{};
  std::optional<int64_t> lastUsedAt{};
  bool waitsForDownload = false;

  static std::optional<EngineAvailability> fromJson(const boost::json::value& json);
  bool operator==(const EngineAvailability&) const = default;
};

// Engines that accept a first task at launch.
bool takesFirstTask(std::string_view engine);
// The maker's agent-session monitor, machine monitor and local-model grid.
bool isInternalLaunchCorvane(const std::optional<std::string>& corvaneId);
// A folder made for an internal launch: an internal name part at the start
// or after a "/", then "-YYYY-MM-DD", then "-" or the end.
bool isInternalLaunchFolder(std::string_view path);

}  // namespace corvane
