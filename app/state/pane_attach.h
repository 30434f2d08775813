// The rules by which panes attach to their terminals: the intent a pane is
// attached with, and the retry back-off of failed terminals (1, 2, 4, 8,
// 16, then every 30 s, for as long as a retry is wanted).
//
//   auto intent = paneAttachIntent(onActiveTab, AttachIntent::automatic, pane.claimOnAttach, noTakeover);
//   retries.schedule(paneIds, isControlling);   // after every session change
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ui/foundation/clock.h"
#include "ui/foundation/loop.h"

namespace corvane {

// person: the user asked (the terminal is taken over); automatic: the
// application attaches on its own (no takeover).
enum class AttachIntent { person, automatic };

// The intent a pending pane attaches with, or none when it must wait: a
// person attach on the active tab when asked or claimed, else automatic,
// which needs a machine that opens terminals without takeover.
std::optional<AttachIntent> paneAttachIntent(bool onActiveTab, AttachIntent callIntent, bool claimOnAttach,
                                             bool noTakeover);

// The wait before retry number `attempts` (0 for the first).
Duration paneRetryDelay(int attempts);

// One timer per pane whose retry is wanted; counts the retries fired since
// the pane last reached control.
class PaneRetries {
 public:
  // Whether the pane's failed terminal should be retried now.
  std::function<bool(int paneId)> wanted;
  // Reopens the pane's session; `attempt` is the new count (1 for the first
  // retry, the only one that may redial).
  std::function<void(int paneId, int attempt)> retry;

  // Starts, keeps or cancels the timers of `paneIds`; a controlling pane
  // forgets its count; panes not listed are dropped.
  void schedule(const std::vector<int>& paneIds, const std::function<bool(int paneId)>& controlling);
  void cancelAll();
  int attempts(int paneId) const;
  bool waiting(int paneId) const { return timers_.count(paneId) != 0; }

 private:
  void fire(int paneId, int attemptsWhenSet);

  std::map<int, Timer> timers_;
  std::map<int, int> attempts_;
};

}  // namespace corvane
