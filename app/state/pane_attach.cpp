#include "app/state/pane_attach.h"

#include <algorithm>
#include <array>
#include <set>

namespace corvane {

namespace {

constexpr std::array<int, 6> kRetrySeconds = {1, 2, 4, 8, 16, 30};

}  // namespace

std::optional<AttachIntent> paneAttachIntent(bool onActiveTab, AttachIntent callIntent, bool claimOnAttach,
                                             bool noTakeover) {
  if (onActiveTab && (callIntent == AttachIntent::person || claimOnAttach)) return AttachIntent::person;
  if (!noTakeover) return std::nullopt;
  return AttachIntent::automatic;
}

Duration paneRetryDelay(int attempts) {
  auto index = static_cast<std::size_t>(std::clamp(attempts, 0, static_cast<int>(kRetrySeconds.size()) - 1));
  return std::chrono::seconds(kRetrySeconds[index]);
}

void PaneRetries::schedule(const std::vector<int>& paneIds, const std::function<bool(int)>& controlling) {
  std::set<int> present(paneIds.begin(), paneIds.end());
  for (int id : paneIds) {
    if (wanted && wanted(id)) {
      if (timers_.count(id)) continue;
      int count = attempts(id);
      timers_[id] = Loop::current().startTimer(paneRetryDelay(count), [this, id, count] { fire(id, count); });
      continue;
    }
    timers_.erase(id);
    if (controlling && controlling(id)) attempts_.erase(id);
  }
  std::erase_if(timers_, [&](const auto& entry) { return !present.count(entry.first); });
  std::erase_if(attempts_, [&](const auto& entry) { return !present.count(entry.first); });
}

void PaneRetries::fire(int paneId, int attemptsWhenSet) {
  if (auto timer = timers_.find(paneId); timer != timers_.end()) {
    timer->second.detach();  // it is running: let it end instead of cancelling it under itself
    timers_.erase(timer);
  }
  if (!wanted || !wanted(paneId)) return;
  attempts_[paneId] = attemptsWhenSet + 1;
  if (retry) retry(paneId, attemptsWhenSet + 1);
}

void PaneRetries::cancelAll() {
  timers_.clear();
  attempts_.clear();
}

int PaneRetries::attempts(int paneId) const {
  auto it = attempts_.find(paneId);
  return it == attempts_.end() ? 0 : it->second;
}

}  // namespace corvane
