// The desk: the signed-in user's workspace tabs as the service keeps them
// (ids, order, custom names, the agents each shows and their layouts), its
// JSON forms, the operations that change it, the diff that makes them and
// their application over a list of tabs. All pure.
//
//   boost::json::array ops = deskDiff(lastSent, current);     // what to send
//   std::vector<DeskTab> foreseen = applyDeskOps(doc.tabs, ops);
//   std::string id = newDeskId();                             // 32 lower-case hex digits
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/json.hpp>

namespace corvane {

struct DeskPaneRef {
  std::string machineId;
  std::string agentId;

  // The pane key: machine id, NUL, agent id.
  std::string key() const;
  static std::optional<DeskPaneRef> fromJson(const boost::json::value& value);
  boost::json::object toJson() const;
  bool operator==(const DeskPaneRef&) const = default;
};

// A tile: left, top, right and bottom.
using DeskTile = std::array<double, 4>;

struct DeskLayout {
  // Pane count in decimal to preset id, in the order read.
  std::vector<std::pair<std::string, std::string>> presets;
  // Arrangement key to its tiles, in the order read.
  std::vector<std::pair<std::string, std::vector<DeskTile>>> sizes;

  bool isEmpty() const { return presets.empty() && sizes.empty(); }
  static std::optional<DeskLayout> fromJson(const boost::json::value& value);
  boost::json::object toJson() const;
  // The canonical text of toJson(): two layouts are equal when these are.
  std::string fingerprint() const;
  bool operator==(const DeskLayout&) const = default;
};

struct DeskTab {
  std::string id;
  std::string name;
  bool nameIsCustom = false;
  std::vector<DeskPaneRef> panes;
  std::optional<DeskLayout> layout;

  static std::optional<DeskTab> fromJson(const boost::json::value& value);
  boost::json::object toJson() const;
  bool operator==(const DeskTab&) const = default;
};

struct DeskDoc {
  int64_t revision = 0;
  std::vector<DeskTab> tabs;

  // None when not an object or without an integer revision.
  static std::optional<DeskDoc> fromJson(const boost::json::value& value);
};

// 16 bytes of `fill` (the secure random source) as lower-case hex.
std::string newDeskId(const std::function<void(std::span<unsigned char>)>& fill = {});
// 32 lower-case hex digits.
bool isDeskId(std::string_view id);
// 24 lower-case hex digits: a shared tab on the service.
bool isSharedTabId(std::string_view id);

// One fixed text of a JSON value: object keys unquoted and sorted by UTF-16
// code units, strings unquoted, reals in their shortest form (whole ones
// with ".0").
std::string canonicalJson(const boost::json::value& value);
// The empty text for no layout or an empty one, else its fingerprint.
std::string layoutFingerprint(const std::optional<DeskLayout>& layout);

// The operations that lead from `from` to `to` (closes, creates with their
// panes and layout, renames of custom names, layouts, pane changes, moves).
boost::json::array deskDiff(const std::vector<DeskTab>& from, const std::vector<DeskTab>& to);
// `tabs` with `ops` applied in turn; unknown tabs, panes and ops are skipped.
std::vector<DeskTab> applyDeskOps(const std::vector<DeskTab>& tabs, const boost::json::array& ops);

}  // namespace corvane
