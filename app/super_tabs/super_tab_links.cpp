#include "app/super_tabs/super_tab_links.h"

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_parts.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;

SuperTabLinks& SuperTabLinks::of(SuperTabController& owner) { return owner.companion<SuperTabLinks>(); }

SuperTabLinks::SuperTabLinks(SuperTabController& owner) : owner_(owner), life_(owner.loop()) {}

SuperTabLinks::~SuperTabLinks() { life_.end(); }

void SuperTabLinks::started() {
  owner_.addDisposeHook([this] { life_.end(); });
}

bool SuperTabLinks::openMessageLink(const SwarmMessageLink& link) {
  if (link.tabId != owner_.tabId()) return false;
  pending_ = std::make_pair(link.conversationId, link.messageId);
  notifyListeners();
  return true;
}

std::optional<std::pair<std::string, std::string>> SuperTabLinks::takePendingMessage() {
  auto taken = std::move(pending_);
  pending_.reset();
  return taken;
}

std::optional<std::optional<SuperTabMessage>> SuperTabLinks::linkTarget(const SwarmMessageLink& link) {
  using Target = std::optional<std::optional<SuperTabMessage>>;
  const Target loading = std::optional<SuperTabMessage>();
  auto snapshot = owner_.snapshot();
  if (link.tabId != owner_.tabId() || owner_.takenAway() || !snapshot) return std::nullopt;
  const std::string& c = link.conversationId;
  if (!snapshot->conversation(c)) {
    if (linkLoads_.count(c)) return loading;
    MonoTime now = owner_.loop().clock().now();
    if (auto at = linkLoadAt_.find(c); at != linkLoadAt_.end() && now - at->second < kLinkLoadEvery) return std::nullopt;
    linkLoadAt_[c] = now;
    linkLoads_.insert(c);
    Future<bool> load = owner_.groups().loadGroup(c);
    load.onComplete(life_.guard([this, c] {
      linkLoads_.erase(c);
      notifyListeners();
    }));
    return loading;
  }
  if (owner_.buddies().shownFor(c) != c) return std::nullopt;
  std::optional<std::optional<SuperTabMessage>> candidate;
  for (auto& m : owner_.messages().messages(c)) {
    if (m.id == link.messageId) {
      candidate = std::optional<SuperTabMessage>(std::move(m));
      break;
    }
  }
  if (!candidate) candidate = owner_.messages().quoted(c, link.messageId);
  if (!candidate) {
    if (owner_.messages().quoteGaveUp(c, link.messageId)) return std::nullopt;
    return loading;
  }
  const std::optional<SuperTabMessage>& message = *candidate;
  if (!message || super_tab_read::textIfText(message->source, "kind") == "delivery-hold") return std::nullopt;
  return candidate;
}

Future<SuperTabAttachment> SuperTabLinks::readFileLink(std::string conversationId, std::string messageId,
                                                       std::string attachmentId) {
  std::string path = owner_.path() + "/conversations/" + superTabPathSegment(conversationId) + "/messages/" +
                     superTabPathSegment(messageId) + "/attachments/" + superTabPathSegment(attachmentId);
  Future<json::value> asked = owner_.call()("GET", path, std::nullopt);
  json::value answer = co_await life_.guard(asked);
  json::object reply = super_tab_read::superTabMap(answer);
  const json::value* attachment = reply.if_contains("attachment");
  co_return SuperTabAttachment::fromJson(super_tab_read::superTabMap(attachment ? *attachment : json::value()));
}

}  // namespace corvane
