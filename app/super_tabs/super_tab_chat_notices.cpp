#include "app/super_tabs/super_tab_chat_notices.h"

#include "app/super_tabs/super_tab_controller.h"

namespace corvane {

SuperTabChatNotices& SuperTabChatNotices::of(SuperTabController& owner) {
  return owner.companion<SuperTabChatNotices>();
}

SuperTabChatNotices::SuperTabChatNotices(SuperTabController& owner) : owner_(owner), life_(owner.loop()) {}

SuperTabChatNotices::~SuperTabChatNotices() { life_.end(); }

void SuperTabChatNotices::started() {
  watch_ = life_.listen(owner_, [this] { check(); });
  owner_.addDisposeHook([this] { life_.end(); });
  check();
}

void SuperTabChatNotices::check() {
  auto snapshot = owner_.snapshot();
  if (owner_.disposed() || owner_.takenAway() || !snapshot || owner_.showingSavedView()) return;
  for (const auto& chat : snapshot->conversations) {
    int64_t newest = chat->lastMainSequence.value_or(chat->lastMessageSequence);
    auto [seen, first] = seen_.try_emplace(chat->id, newest);
    if (first || newest <= seen->second) continue;
    seen->second = newest;
    if (owner_.receipts().notifyOf(chat->id) != SuperTabNotify::all) continue;
    int64_t mark = owner_.messages().readMark(chat->id);
    if (newest <= mark) continue;
    tell(*chat, mark, newest).ignore();
  }
}

Future<void> SuperTabChatNotices::tell(SuperTabConversation chat, int64_t mark, int64_t newest) {
  Future<bool> asked = owner_.receipts().onlyOwnSince(chat.id, mark);
  bool own = co_await life_.guard(asked);
  if (own || owner_.disposed() || owner_.takenAway() || !onChat) co_return;
  onChat(chat, newest);
}

}  // namespace corvane
