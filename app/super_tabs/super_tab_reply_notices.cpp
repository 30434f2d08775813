#include "app/super_tabs/super_tab_reply_notices.h"

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;
using namespace super_tab_read;

SuperTabReplyRow SuperTabReplyRow::fromJson(const object& o) {
  SuperTabReplyRow row;
  row.id = requiredText(o, "id");
  row.conversationId = requiredText(o, "conversationId");
  row.conversationTitle = textIfText(o, "conversationTitle").value_or("");
  row.projectName = textIfText(o, "projectName").value_or("");
  row.messageId = requiredText(o, "messageId");
  row.threadId = textIfText(o, "threadId");
  if (const value* actor = member(o, "actor")) {
    if (!actor->is_object()) throw SuperTabFormatError("Invalid Swarm response.");
    if (auto name = textIfText(actor->get_object(), "name")) row.name = *name;
  }
  row.text = textIfText(o, "text").value_or("");
  return row;
}

SuperTabReplyNotices& SuperTabReplyNotices::of(SuperTabController& owner) {
  return owner.companion<SuperTabReplyNotices>();
}

SuperTabReplyNotices::SuperTabReplyNotices(SuperTabController& owner) : owner_(owner), life_(owner.loop()) {}

SuperTabReplyNotices::~SuperTabReplyNotices() { life_.end(); }

void SuperTabReplyNotices::started() {
  watch_ = life_.listen(owner_, [this] { check(); });
  owner_.addDisposeHook([this] {
    disposed_ = true;
    life_.end();
  });
  check();
}

void SuperTabReplyNotices::check() {
  if (disposed_ || stopped_) return;
  auto snapshot = owner_.snapshot();
  if (owner_.takenAway()) {
    announced_.reset();
    return;
  }
  if (!snapshot) return;
  std::optional<int64_t> epoch = owner_.partsEpoch();
  if (epoch != heldEpoch_) {
    heldEpoch_ = epoch;
    announced_.reset();
  }
  if (!snapshot->activityDigest || snapshot->activityDigest == heldDigest_) return;
  heldDigest_ = snapshot->activityDigest;
  flight_.ask(life_, [this] { return readOnce(); }, [this] { return disposed_ || stopped_; }).ignore();
}

Future<void> SuperTabReplyNotices::readOnce() {
  std::optional<int64_t> epoch = heldEpoch_;
  std::vector<object> items;
  try {
    Future<json::value> asked = owner_.call()("GET", owner_.path() + "/activity", std::nullopt);
    json::value answer = co_await life_.guard(asked);
    json::object reply = superTabMap(answer);
    const value* list = reply.if_contains("items");
    if (!list || !list->is_array()) throw SuperTabFormatError("Invalid Swarm response.");
    for (const value& item : list->get_array()) {
      if (!item.is_object()) throw SuperTabFormatError("Invalid Swarm response.");
      items.push_back(item.get_object());
    }
  } catch (const SuperTabFailure& f) {
    if (f.status() == 404) stopped_ = true;
    co_return;
  } catch (const std::exception&) {
    co_return;
  }
  if (disposed_ || owner_.takenAway() || heldEpoch_ != epoch) co_return;
  std::set<std::string> ids;
  for (const object& item : items) {
    if (auto id = textIfText(item, "id")) ids.insert(*id);
  }
  std::optional<std::set<std::string>> before = std::move(announced_);
  announced_ = std::move(ids);
  if (!before) co_return;
  std::vector<SuperTabReplyRow> fresh;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    auto id = textIfText(*it, "id");
    if (!id || before->count(*id) || textIfText(*it, "kind") != "reply" || flag(*it, "read")) continue;
    try {
      SuperTabReplyRow row = SuperTabReplyRow::fromJson(*it);
      if (!readNow(row)) fresh.push_back(std::move(row));
    } catch (const std::exception&) {
      // A malformed item announces nothing.
    }
  }
  for (const auto& row : fresh) {
    if (onReply) onReply(row);
  }
}

bool SuperTabReplyNotices::readNow(const SuperTabReplyRow& row) const {
  if (row.conversationId != owner_.selectedId()) return false;
  if (!row.threadId) return readingNow.openChatRead && readingNow.openChatRead();
  std::optional<std::string> shown = readingNow.threadShown ? readingNow.threadShown() : std::nullopt;
  if (shown != row.threadId || owner_.away()) return false;
  std::optional<bool> resumed = readingNow.appResumed ? readingNow.appResumed() : std::nullopt;
  return !resumed || *resumed;
}

}  // namespace corvane
