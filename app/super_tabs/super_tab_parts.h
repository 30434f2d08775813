// The synced state of one open Swarm as the service hands it out (format
// 2): a head part, six kinds of keyed and versioned parts, dormant groups,
// the derived summary, the person's marks and personal tasks, and the
// cursor of the next change read. The controller is its only writer.
//
//   SuperTabParts parts = SuperTabParts::firstLoad(partsAnswer);
//   SuperTabPartsChange change = parts.apply(changesAnswer);   // drop `parts` if this throws
//   SuperTabSnapshot snapshot = SuperTabSnapshot::fromJson(parts.state());
#pragma once

#include <boost/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/super_tabs/super_tab_personal_tasks.h"

namespace corvane {

struct SuperTabPartsChange {
  bool changed = false;
  std::set<std::string> removed;  // group keys deleted
  bool marksOnly = false;
  bool machinesOnly = false;
};

class SuperTabParts {
 public:
  // The six kinds, in their fixed order.
  static const std::array<const char*, 6>& kinds();

  // From the answer of a `/parts` read; throws SuperTabFormatError.
  static SuperTabParts firstLoad(const boost::json::value& document);
  // From the saved form `toJson` wrote.
  static SuperTabParts fromJson(const boost::json::value& saved);
  boost::json::object toJson() const;
  // A copy of a saved form without starts and progress.
  static boost::json::object drawnOnly(const boost::json::object& saved);

  // Applies one changes answer. Not atomic: on failure drop the object.
  SuperTabPartsChange apply(const boost::json::object& answer);
  // Takes group envelopes read on their own.
  SuperTabPartsChange addDormant(const boost::json::value& groups);
  // The state map the snapshot reader reads.
  boost::json::object state() const;
  // "cursor=...&derivedEtag=..." with both values query-encoded.
  std::string changesQuery() const;

  std::vector<std::string> staleGroups() const;
  // Leaves the stale set (a read of the group found it forbidden or gone).
  void forgetStale(std::string_view key);
  bool holdsGroup(std::string_view key) const;
  std::optional<int64_t> groupChangedAt(std::string_view key) const;
  // Machine rows overlaid with the summary's machine entries.
  boost::json::array machines() const;
  bool raiseReadMark(std::string_view conversationId, int64_t mark);
  void lowerReadMark(std::string_view conversationId, int64_t mark);
  // The marks the service lowered since the last call.
  boost::json::object takeLowered();

  const std::string& cursor() const { return cursor_; }
  int64_t epoch() const { return epoch_; }
  int64_t lastChangedAt() const { return lastChangedAt_; }
  bool githubApp() const { return githubApp_; }
  const std::optional<std::string>& derivedEtag() const { return derivedEtag_; }
  const boost::json::object& head() const { return head_; }
  const boost::json::object& derived() const { return derived_; }
  // Key to envelope for one of the six kinds.
  const boost::json::object& parts(std::string_view kind) const;
  const boost::json::object& dormant() const { return dormant_; }
  const boost::json::object& seen() const { return seen_; }
  const boost::json::object& readMarks() const { return readMarks_; }
  const boost::json::object& threadMarks() const { return threadMarks_; }
  const boost::json::object& chatSettings() const { return chatSettings_; }
  const SuperTabPersonalTasks& personalTasks() const { return personalTasks_; }

 private:
  SuperTabParts() = default;
  boost::json::object& partsOf(std::string_view kind);
  bool takeReadMarks(const boost::json::value& marks);
  bool takeUnreadMarks(const boost::json::value& marks, bool force);
  bool takeThreadMarks(const boost::json::value& marks);
  bool takeChatSettings(const boost::json::value& settings);
  bool takeMarks(const boost::json::object& derived, bool forceUnread);
  void addStale(std::string_view key);

  std::string cursor_;
  int64_t epoch_ = 0;
  int64_t lastChangedAt_ = 0;
  bool githubApp_ = false;
  std::optional<std::string> derivedEtag_;
  SuperTabPersonalTasks personalTasks_;
  boost::json::object head_;
  boost::json::object derived_;
  std::array<boost::json::object, 6> parts_;
  boost::json::object dormant_;
  boost::json::object seen_;
  std::vector<std::string> stale_;
  boost::json::object readMarks_;
  boost::json::object lowered_;
  boost::json::object threadMarks_;
  boost::json::object chatSettings_;
};

// Percent-encodes every byte outside A-Z, a-z, 0-9, "_" and "-", so the
// value passes the Swarm route whitelist; ordinary ids are unchanged.
std::string superTabQueryValue(std::string_view text);
// The same rule for one path segment (an id).
std::string superTabPathSegment(std::string_view text);

}  // namespace corvane
