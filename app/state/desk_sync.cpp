#include "app/state/desk_sync.h"

#include <algorithm>
#include <set>

#include "app/platform/failure.h"

namespace corvane {

namespace {

constexpr int kBaseRetrySeconds = 5;
constexpr int kMaxRetryDoublings = 4;
constexpr int kMaxRetrySeconds = 60;

}  // namespace

void DeskSyncState::reset() {
  revision = 0;
  tabs.clear();
  queue.clear();
  joined = false;
  flushing = false;
  failures = 0;
}

Duration DeskSync::retryDelay(int failures) {
  int doublings = std::min(std::max(failures - 1, 0), kMaxRetryDoublings);
  return std::chrono::seconds(std::min(kBaseRetrySeconds << doublings, kMaxRetrySeconds));
}

void DeskSync::ensure(int64_t epoch) {
  if (!allowed || state_.joined || joining_) return;
  start(epoch).ignore();
}

Future<void> DeskSync::start(int64_t epoch) {
  if (joining_) return *joining_;
  Future<void> running = runJoin(epoch);
  if (!running.isComplete()) joining_ = running;
  return running;
}

Future<void> DeskSync::runJoin(int64_t epoch) {
  std::exception_ptr failure;
  try {
    auto joiningNow = join(epoch);
    co_await joiningNow;
  } catch (...) {
    failure = std::current_exception();
  }
  joining_.reset();
  if (failure) std::rethrow_exception(failure);
}

Future<void> DeskSync::join(int64_t epoch) {
  std::vector<DeskTab> before = projection ? projection() : std::vector<DeskTab>{};
  std::vector<DeskTab> known;
  for (const DeskTab& t : before) {
    if (isDeskId(t.id)) known.push_back(t);
  }
  std::optional<boost::json::value> answer;
  try {
    auto reading = service_.desk();
    answer = co_await reading;
  } catch (...) {
    note("first read failed: " + describeException(std::current_exception()));
    co_return;
  }
  if (epoch_() != epoch) co_return;
  std::optional<DeskDoc> doc = answer ? DeskDoc::fromJson(*answer) : std::nullopt;
  if (!doc) {
    note("not available here — tabs stay local");
    co_return;
  }
  state_.joined = true;
  if (giveDeskIds) giveDeskIds();
  std::vector<DeskTab> after = projection ? projection() : std::vector<DeskTab>{};
  std::set<std::string> knownIds;
  for (const DeskTab& t : known) knownIds.insert(t.id);
  std::vector<DeskTab> knownAfter;
  for (const DeskTab& t : after) {
    if (knownIds.count(t.id)) knownAfter.push_back(t);
  }
  boost::json::array ops = deskDiff(known, knownAfter);
  std::set<std::string> onDesk;
  for (const DeskTab& t : doc->tabs) onDesk.insert(t.id);
  boost::json::array seed;
  for (const DeskTab& t : after) {
    if (!onDesk.count(t.id)) seed.push_back(t.toJson());
  }
  state_.revision = doc->revision;
  state_.tabs = after;
  const std::size_t seeded = seed.size();
  if (!seed.empty()) state_.queue.push_back(boost::json::object{{"op", "seed"}, {"tabs", std::move(seed)}});
  for (auto& op : ops) state_.queue.push_back(std::move(op));
  note("joined at rev " + std::to_string(doc->revision) + " · " + std::to_string(doc->tabs.size()) + " on the desk · " +
       std::to_string(seeded) + " of ours to seed");
  apply(*doc, true);
  auto flushing = flush();
  co_await flushing;
}

void DeskSync::apply(const DeskDoc& doc, bool joining) {
  if (doc.revision < state_.revision) return;
  state_.revision = doc.revision;
  std::vector<DeskTab> next = applyDeskOps(doc.tabs, state_.queue);
  std::vector<DeskTab> previous = std::move(state_.tabs);
  state_.tabs = next;
  if (reconcile) reconcile(next, previous, joining);
}

Future<void> DeskSync::fetch() {
  if (!state_.joined) co_return;
  const int64_t epoch = epoch_();
  std::optional<boost::json::value> answer;
  try {
    auto reading = service_.desk();
    answer = co_await reading;
  } catch (...) {
    if (epoch_() == epoch) note("read failed: " + describeException(std::current_exception()));
    co_return;
  }
  if (epoch_() != epoch) co_return;
  if (auto doc = answer ? DeskDoc::fromJson(*answer) : std::nullopt) apply(*doc);
}

void DeskSync::queueDiff() {
  if (!state_.joined || !projection) return;
  std::vector<DeskTab> next;
  for (DeskTab tab : projection()) {
    const DeskTab* last = nullptr;
    for (const DeskTab& t : state_.tabs) {
      if (t.id == tab.id) last = &t;
    }
    std::vector<DeskPaneRef> through;
    for (const DeskPaneRef& p : tab.panes) {
      bool onDesk = last && std::find(last->panes.begin(), last->panes.end(), p) != last->panes.end();
      if (onDesk || !keepsPendingAgent || !keepsPendingAgent(p.machineId, p.agentId)) through.push_back(p);
    }
    if (through.size() == tab.panes.size()) {
      next.push_back(std::move(tab));
      continue;
    }
    if (!last && through.empty()) continue;
    tab.panes = std::move(through);
    tab.layout = last ? last->layout : std::nullopt;
    next.push_back(std::move(tab));
  }
  boost::json::array ops = deskDiff(state_.tabs, next);
  if (ops.empty()) return;
  state_.tabs = std::move(next);
  std::string names;
  for (auto& op : ops) {
    if (!names.empty()) names += ' ';
    names += std::string(op.as_object()["op"].as_string());
    state_.queue.push_back(std::move(op));
  }
  note("queued " + names);
  flush().ignore();
}

Future<void> DeskSync::flush() {
  if (!state_.joined || state_.flushing || state_.queue.empty()) co_return;
  state_.flushing = true;
  const int64_t epoch = epoch_();
  boost::json::array batch = state_.queue;
  const std::size_t sent = batch.size();
  std::optional<boost::json::value> answer;
  try {
    auto sending = service_.deskOps(std::move(batch));
    answer = co_await sending;
  } catch (...) {
    state_.flushing = false;
    if (epoch_() != epoch) co_return;
    Duration wait = retryDelay(++state_.failures);
    note("write failed (" + std::to_string(sent) + " ops, retry in " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
         "s): " + describeException(std::current_exception()));
    retryTimer_ = Loop::current().startTimer(wait, [this] { flush().ignore(); });
    co_return;
  }
  state_.flushing = false;
  if (epoch_() != epoch) co_return;
  state_.failures = 0;
  retryTimer_.cancel();
  state_.queue.erase(state_.queue.begin(), state_.queue.begin() + static_cast<std::ptrdiff_t>(std::min(sent, state_.queue.size())));
  std::optional<DeskDoc> doc = answer ? DeskDoc::fromJson(*answer) : std::nullopt;
  if (!doc) {
    note("write not accepted — tabs stay local until the next sign-in");
    state_.joined = false;
    state_.queue.clear();
    co_return;
  }
  apply(*doc);
  if (!state_.queue.empty()) flush().ignore();
}

void DeskSync::reset() {
  state_.reset();
  retryTimer_.cancel();
}

}  // namespace corvane
