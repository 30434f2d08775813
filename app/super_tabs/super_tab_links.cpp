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
