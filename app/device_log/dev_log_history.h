// The account's device history as the local daemon answers it: one row per
// change of the device log, newest first.
//
//   std::optional<DeviceLogHistory> h = DeviceLogHistory::fromJson(reply);
//   if (h && !h->complete) say("Older history needs a connection.");
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

namespace corvane {

// The device that removed another.
struct DevLogHistoryBy {
  std::string label;  // empty when unknown

  // None unless an object whose "pub", "label" and "fingerprint" are texts.
  static std::optional<DevLogHistoryBy> fromJson(const boost::json::value& json);
  bool operator==(const DevLogHistoryBy&) const = default;
};

struct DevLogHistoryRow {
  int64_t seq = 0;
  std::string op;  // "added", "renamed", "removed" or "signedOut"
  std::string pub;
  std::string kind;  // "machine" or "viewer"
  std::string machineId;
  std::string label;
  std::optional<std::string> previousLabel;
  std::string fingerprint;
  std::optional<DevLogHistoryBy> by;
  int64_t at = 0;  // milliseconds since the epoch
  bool thisDevice = false;
  bool pending = false;
  bool active = false;
  bool whileFrozen = false;

  // None unless "seq" and "at" are integers and the text fields texts.
  static std::optional<DevLogHistoryRow> fromJson(const boost::json::value& json);
  bool operator==(const DevLogHistoryRow&) const = default;
};

struct DeviceLogHistory {
  std::vector<DevLogHistoryRow> rows;  // newest first
  bool complete = false;               // false: older history needs a connection

  // None unless an object whose "rows" is a list; unreadable rows are dropped.
  static std::optional<DeviceLogHistory> fromJson(const boost::json::value& json);
  bool operator==(const DeviceLogHistory&) const = default;
};

}  // namespace corvane
