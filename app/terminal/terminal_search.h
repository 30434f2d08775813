// Incremental literal search over a terminal's active buffer (scrollback and
// screen), in slices of 1.5 ms on the loop, re-matching only the logical
// lines whose rows changed since the last scan, with one current match that
// stays on its text while output goes on.
//
//   TerminalSearch search(session.terminal());
//   search.setQuery("error", /*caseSensitive=*/false);
//   co_await search.settled();
//   search.step(+1);
//   std::optional<TerminalMatchRange> m = search.match();
//
// A logical line is a row and the rows that continue it (soft wraps): matches
// run across wraps, never from one logical line into the next. Offsets in
// text are UTF-16 code units. Loop thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/terminal/terminal_emulator.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

// A cell: column and line (0 is the oldest kept scrollback line).
struct TerminalCellOffset {
  int x = 0;
  size_t y = 0;
  bool operator==(const TerminalCellOffset&) const = default;
};

// From the begin cell to the cell just after the match's last one.
struct TerminalMatchRange {
  TerminalCellOffset begin;
  TerminalCellOffset end;
  bool operator==(const TerminalMatchRange&) const = default;
};

class TerminalSearch final : public Controller {
 public:
  static constexpr int kCheckpointEvery = 64;

  explicit TerminalSearch(TerminalEmulator& terminal, std::optional<TerminalCellOffset> start = std::nullopt);
  ~TerminalSearch() override;

  void setQuery(std::string query, bool caseSensitive);
  void setEnabled(bool enabled);
  // Moves the current match by `delta`, wrapping at both ends.
  void step(int delta);
  std::optional<TerminalMatchRange> match() const;
  // The committed results belong to the current query and the active buffer.
  bool hasSnapshot() const;
  // Completes when no scan is running or pending.
  Future<void> settled();
  void dispose() override;

  const std::string& query() const { return query_; }
  bool caseSensitive() const { return caseSensitive_; }
  int matchCount() const { return matchCount_; }
  int currentIndex() const { return currentIndex_; }
  bool busy() const { return scanning_ || pending_ || requestTimer_.isActive(); }

  struct Line;
  struct Group;

 private:
  void request();
  Future<void> scan();
  void commit(std::vector<std::shared_ptr<Group>> groups, std::unordered_map<uint64_t, std::shared_ptr<Line>> lines,
              std::unordered_map<uint64_t, std::shared_ptr<Group>> groupCache);
  void endScan();
  void releaseIndex();
  void listenToTerminal();
  void select(int index);
  std::optional<std::pair<std::shared_ptr<Group>, int>> locate(int index) const;
  bool valid(const Group& g) const;
  std::optional<TerminalMatchRange> rangeAt(const Group& g, int k) const;
  int indexAtOrAfter(const Group& g, TerminalCellOffset at) const;
  void settle();
  const TerminalBuffer& activeBuffer() const { return terminal_.buffer(); }

  TerminalEmulator& terminal_;
  std::string query_;
  std::u16string pattern_;
  bool caseSensitive_ = false;
  bool enabled_ = true;
  bool disposed_ = false;
  bool scanning_ = false;
  bool pending_ = false;
  uint64_t generation_ = 0;
  int64_t indexGeneration_ = -1;
  int pendingSteps_ = 0;
  Timer requestTimer_;
  std::optional<Completer<void>> settled_;
  const TerminalBuffer* indexBuffer_ = nullptr;
  std::optional<TerminalCellOffset> anchorOffset_;
  std::optional<TerminalAnchor> anchor_;
  std::unordered_map<uint64_t, std::shared_ptr<Line>> lineCache_;
  std::unordered_map<uint64_t, std::shared_ptr<Group>> groupCache_;
  std::vector<std::shared_ptr<Group>> groups_;
  int matchCount_ = 0;
  int currentIndex_ = -1;
  std::shared_ptr<Group> currentGroup_;
  int currentInGroup_ = 0;
  ListenerSubscription terminalSubscription_;
  bool listening_ = false;
};

}  // namespace corvane
