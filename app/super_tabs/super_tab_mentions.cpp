#include "app/super_tabs/super_tab_mentions.h"

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;
using namespace super_tab_read;

SuperTabMention SuperTabMention::fromJson(const object& o) {
  SuperTabMention m;
  m.id = requiredText(o, "id");
  m.projectId = textIfText(o, "projectId").value_or("");
  m.projectName = textIfText(o, "projectName").value_or("");
  m.conversationId = requiredText(o, "conversationId");
  m.conversationTitle = textIfText(o, "conversationTitle").value_or("");
  m.messageId = requiredText(o, "messageId");
  m.leadId = textIfText(o, "leadId");
  m.leadName = textIfText(o, "leadName").value_or("Lead");
  m.text = textIfText(o, "text").value_or("");
  if (const value* at = member(o, "createdAt")) m.createdAt = timeIfText(*at);
  m.resolvedBy = textIfText(o, "resolvedBy");
  m.threadId = textIfText(o, "threadId");
  if (const value* seq = member(o, "messageSequence")) m.messageSequence = numberAsInteger(*seq);
  return m;
}

bool superTabSameMentions(const std::vector<SuperTabMention>& a, const std::vector<SuperTabMention>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const SuperTabMention& x = a[i];
    const SuperTabMention& y = b[i];
    if (x.id != y.id || x.projectId != y.projectId || x.projectName != y.projectName ||
        x.conversationId != y.conversationId || x.conversationTitle != y.conversationTitle ||
        x.messageId != y.messageId || x.leadId != y.leadId || x.leadName != y.leadName || x.text != y.text ||
        x.createdAt != y.createdAt || x.resolvedBy != y.resolvedBy) {
      return false;
    }
  }
  return true;
}

SuperTabMentions& SuperTabMentions::of(SuperTabController& owner) { return owner.companion<SuperTabMentions>(); }

SuperTabMentions::SuperTabMentions(SuperTabController& owner) : owner_(owner), life_(owner.loop()) {}

SuperTabMentions::~SuperTabMentions() { life_.end(); }

void SuperTabMentions::started() {
  watch_ = life_.listen(owner_, [this] { check(); });
  owner_.addDisposeHook([this] { life_.end(); });
  check();
}

void SuperTabMentions::check() {
  auto snapshot = owner_.snapshot();
  if (!snapshot) return;
  std::optional<int64_t> epoch = owner_.partsEpoch();
  if (epoch && epoch != heldEpoch_) {
    bool hadEpoch = heldEpoch_.has_value();
    heldEpoch_ = epoch;
    if (hadEpoch) {
      if (!waiting_.empty() || !earlier_.empty()) {
        waiting_.clear();
        earlier_.clear();
        notifyListeners();
      }
      heldChangeTime_ = owner_.lastChangedAt();
      heldCount_ = snapshot->mentionsWaiting;
      heldDigest_ = snapshot->mentionsDigest;
      load().ignore();
      return;
    }
  }
  bool moved = snapshot->mentionsWaiting != heldCount_ || snapshot->mentionsDigest != heldDigest_;
  bool timeMoved = owner_.lastChangedAt() != heldChangeTime_ && (!snapshot->mentionsDigest || error_);
  if (!moved && !timeMoved) return;
  heldChangeTime_ = owner_.lastChangedAt();
  heldCount_ = snapshot->mentionsWaiting;
  heldDigest_ = snapshot->mentionsDigest;
  if (snapshot->mentionsWaiting != 0 || (moved && announced_)) {
    load().ignore();
  } else if (!announced_) {
    announced_.emplace();
  }
}

Future<void> SuperTabMentions::load() {
  return flight_.ask(life_, [this] { return readOnce(); });
}

Future<std::vector<SuperTabMention>> SuperTabMentions::list(std::string state) {
  std::optional<json::value> answer;
  try {
    Future<json::value> asked =
        owner_.call()("GET", owner_.path() + "/mentions?state=" + state, std::nullopt);
    answer = co_await life_.guard(asked);
  } catch (const SuperTabFailure& f) {
    if (f.status() == 404) co_return std::vector<SuperTabMention>{};
    throw;
  }
  json::object reply = superTabMap(*answer);
  co_return readList(reply.contains("mentions") ? reply.at("mentions") : json::value(), SuperTabMention::fromJson);
}

Future<void> SuperTabMentions::readOnce() {
  std::optional<int64_t> epoch = heldEpoch_;
  int64_t number = ++readsStarted_;
  std::vector<SuperTabMention> waiting;
  std::vector<SuperTabMention> earlier;
  try {
    Future<std::vector<SuperTabMention>> waitingRead = list("waiting");
    Future<std::vector<SuperTabMention>> earlierRead = list("earlier");
    waiting = co_await life_.guard(waitingRead);
    earlier = co_await life_.guard(earlierRead);
  } catch (const std::exception&) {
    if (heldEpoch_ != epoch || newestApplied_ > number) co_return;
    error_ = kReadFailed;
    notifyListeners();
    co_return;
  }
  if (heldEpoch_ != epoch) co_return;
  if (newestApplied_ > number) {
    flight_.again();
    co_return;
  }
  newestApplied_ = number;
  bool unchanged = !error_ && superTabSameMentions(waiting, waiting_) && superTabSameMentions(earlier, earlier_);
  waiting_ = std::move(waiting);
  earlier_ = std::move(earlier);
  error_.reset();
  std::set<std::string> next = announced_.value_or(std::set<std::string>{});
  for (const auto& m : waiting_) next.insert(m.id);
  std::optional<std::set<std::string>> before = std::move(announced_);
  announced_ = std::move(next);
  if (before) {
    std::vector<SuperTabMention> fresh;
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
      if (!before->count(it->id)) fresh.push_back(*it);
    }
    for (const auto& m : fresh) {
      if (onMention) onMention(m);
    }
  }
  if (!unchanged) notifyListeners();
}

void SuperTabMentions::seen(const std::optional<std::set<std::string>>& ids) {
  if (!ids) return;
  if (!announced_) announced_.emplace();
  announced_->insert(ids->begin(), ids->end());
}

Future<bool> SuperTabMentions::waitingNow(std::string id) {
  std::optional<int64_t> epoch = heldEpoch_;
  int64_t number = ++readsStarted_;
  std::vector<SuperTabMention> waiting;
  try {
    Future<std::vector<SuperTabMention>> read = list("waiting");
    waiting = co_await life_.guard(read);
  } catch (const std::exception&) {
    co_return false;
  }
  if (epoch && heldEpoch_ != epoch) co_return false;
  bool found = false;
  for (const auto& m : waiting) found = found || m.id == id;
  if (!found) co_return false;
  if (number >= newestApplied_) {
    newestApplied_ = number;
    if (!superTabSameMentions(waiting, waiting_)) {
      waiting_ = std::move(waiting);
      notifyListeners();
    }
  }
  co_return true;
}

bool superTabMentionUnread(const SuperTabController& controller, const SuperTabMention& mention) {
  if (mention.resolvedBy == "read" || mention.resolvedBy == "done") return false;
  auto snapshot = controller.snapshot();
  if (mention.messageSequence && snapshot && snapshot->conversation(mention.conversationId)) {
    int64_t mark = mention.threadId ? controller.threads().threadReadMark(*mention.threadId)
                                    : controller.messages().readMark(mention.conversationId);
    return mark < *mention.messageSequence;
  }
  return !mention.resolvedBy;
}

int64_t superTabUnreadMentions(SuperTabController& controller) {
  const SuperTabMentions& feed = SuperTabMentions::of(controller);
  int64_t count = 0;
  for (const auto* list : {&feed.waiting(), &feed.earlier()}) {
    for (const auto& m : *list) count += superTabMentionUnread(controller, m) ? 1 : 0;
  }
  return count;
}

}  // namespace corvane
