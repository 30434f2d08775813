#include "app/super_tabs/super_tab_conversation.h"

#include <algorithm>

#include "app/core/uri_text.h"
#include "app/super_tabs/super_tab_read.h"
#include "app/super_tabs/super_tab_snapshot.h"

namespace corvane {

using namespace super_tab_read;
using boost::json::value;

namespace {

// An https pull-request address on GitHub: /owner/repo/pull/number.
bool isPullRequestUrl(std::string_view url) {
  auto uri = parseAbsoluteUri(url);
  if (!uri || uri->scheme != "https" || !uri->hasAuthority || uri->host != "github.com") return false;
  auto segments = pathSegments(uri->path);
  return segments && segments->size() == 4 && (*segments)[2] == "pull" &&
         std::all_of(segments->begin(), segments->end(), [](std::string_view s) { return !s.empty(); });
}

constexpr int64_t kUnnumbered = int64_t{1} << 30;

void checkText(const object& o, std::string_view key) { (void)optionalText(o, key); }

// Keys read past whose bad values still fail the read.
void checkProposal(const object& o) {
  const value* proposal = member(o, "proposal");
  if (!proposal || !proposal->is_object()) return;
  for (std::string_view key : {"senders", "questions"}) {
    const value* v = member(proposal->get_object(), key);
    if (v && !v->is_null() && !v->is_array()) throw SuperTabTypeError("Swarm key " + std::string(key) + " is not a list.");
  }
}

}  // namespace

SuperTabCards SuperTabCards::fromJson(const value& v) {
  SuperTabCards cards;
  const object* o = v.if_object();
  if (!o) return cards;
  cards.task = textIfText(*o, "task");
  const value* list = member(*o, "pullRequests");
  if (!list || list->is_null()) return cards;
  if (!list->is_array()) throw SuperTabTypeError("Swarm key pullRequests is not a list.");
  for (const value& item : list->get_array()) {
    const object* pr = item.if_object();
    if (!pr) continue;
    auto messageId = textIfText(*pr, "messageId");
    auto url = textIfText(*pr, "url");
    if (!messageId || !url || !isPullRequestUrl(*url)) continue;
    const value* merged = member(*pr, "mergedAt");
    cards.pullRequests.push_back({*url, *messageId, merged && merged->is_number()});
  }
  return cards;
}

SuperTabBuddySession SuperTabBuddySession::fromJson(const object& o) {
  return {textIfText(o, "thread").value_or(""), textIfText(o, "agentId")};
}

SuperTabTask SuperTabTask::fromJson(const object& o) {
  requiredText(o, "goal");
  requiredText(o, "changes");
  requiredText(o, "constraints");
  allTexts(o, "owns");
  return {};
}

SuperTabConversation SuperTabConversation::fromJson(const object& o) {
  SuperTabConversation c;
  c.id = requiredText(o, "id");
  {
    const value* rawKind = member(o, "kind");
    bool projectless = rawKind && rawKind->is_string() &&
                       (rawKind->get_string() == "swarm-buddy" || rawKind->get_string() == "agent-chat");
    c.projectId = optionalText(o, "projectId").value_or(projectless ? "" : "lead");
  }
  c.kind = optionalText(o, "kind");
  c.buddyOwnerId = optionalText(o, "buddyOwnerId");
  c.buddyName = optionalText(o, "buddyName");
  c.buddyDefault = flag(o, "buddyDefault");
  checkProposal(o);
  if (const value* sessions = member(o, "buddySessions"); sessions && sessions->is_array()) {
    for (const value& item : sessions->get_array()) {
      const object* s = item.if_object();
      if (!s) continue;
      SuperTabBuddySession session = SuperTabBuddySession::fromJson(*s);
      if (!session.thread.empty()) c.buddySessions.push_back(std::move(session));
    }
  }
  c.number = optionalNumber(o, "number");
  c.title = requiredText(o, "title");
  c.leadId = optionalText(o, "leadId");
  c.agentIds = allTexts(o, "agentIds");
  c.archived = flag(o, "archived");
  c.dormant = flag(o, "dormant");
  if (c.isBuddyChat() && c.buddyOwnerId) {
    c.audience = std::vector<std::string>{*c.buddyOwnerId};
  } else if (const value* audience = member(o, "audience"); audience && audience->is_object()) {
    std::vector<std::string> ids;
    const value* people = member(audience->get_object(), "people");
    if (people && !people->is_null()) {
      if (!people->is_array()) throw SuperTabTypeError("Swarm key people is not a list.");
      for (const value& entry : people->get_array()) {
        const object* p = entry.if_object();
        if (!p) continue;
        if (auto id = textIfText(*p, "id")) ids.push_back(*id);
      }
    }
    c.audience = std::move(ids);
  }
  if (!isAbsentOrNull(o, "checks")) c.checks = objectList(*member(o, "checks"));
  c.pullRequestUrls = textEntries(o, "pullRequestUrls");
  static const value kNoCards;
  const value* cards = member(o, "cards");
  c.cards = SuperTabCards::fromJson(cards ? *cards : kNoCards);
  c.reviewOf = optionalText(o, "reviewOf");
  c.step = optionalText(o, "step");
  c.brief = requiredText(o, "brief");
  if (const value* task = member(o, "task"); task && task->is_object()) c.task = SuperTabTask::fromJson(task->get_object());
  c.requesterId = optionalText(o, "requesterId");
  if (const value* releasing = member(o, "releasing"); releasing && releasing->is_array()) {
    std::vector<std::string> ids;
    for (const value& item : releasing->get_array()) {
      if (item.is_string()) ids.emplace_back(item.get_string());
    }
    c.releasing = std::move(ids);
  }
  if (auto shipped = numberIfNumber(o, "shippedAt")) c.shippedAt = WallTime(std::chrono::milliseconds(*shipped));
  (void)optionalNumber(o, "queueRank");
  c.priority = optionalText(o, "priority");
  checkText(o, "notBefore");
  c.lastMessageSequence = optionalNumber(o, "lastMessageSequence").value_or(0);
  c.lastMainSequence = optionalNumber(o, "lastMainSequence");
  c.lastPersonSequence = optionalNumber(o, "lastPersonSequence").value_or(0);
  c.reactionSeq = optionalNumber(o, "reactionSeq").value_or(0);
  c.assignment = optionalObject(o, "assignment");
  if (const value* v = member(o, "liveness"); v && v->is_object()) c.liveness = v->get_object();
  if (const value* v = member(o, "leadAction"); v && v->is_object()) c.leadAction = v->get_object();
  return c;
}

SuperTabThread SuperTabThread::fromJson(const object& o) {
  SuperTabThread t;
  t.id = requiredText(o, "id");
  t.ask = optionalText(o, "ask");
  t.replies = requiredNumber(o, "replies");
  t.lastSequence = requiredNumber(o, "lastSequence");
  t.lastAt = optionalTime(o, "lastAt");
  if (const value* authors = member(o, "authors"); authors && !authors->is_null()) {
    if (!authors->is_array()) throw SuperTabTypeError("Swarm key authors is not a list.");
    for (const value& a : authors->get_array()) t.authors.push_back(superTabMap(a));
  }
  t.people = textEntries(o, "people");
  return t;
}

std::vector<SuperTabConversation> superTabStepsOf(const SuperTabSnapshot& snapshot,
                                                  const SuperTabConversation& task) {
  std::vector<SuperTabConversation> steps;
  for (const auto& c : snapshot.conversations) {
    if (c->reviewOf != task.id || c->projectId != task.projectId) continue;
    if (!task.archived && c->archived) continue;
    steps.push_back(*c);
  }
  std::stable_sort(steps.begin(), steps.end(), [](const SuperTabConversation& a, const SuperTabConversation& b) {
    int64_t na = a.number.value_or(kUnnumbered), nb = b.number.value_or(kUnnumbered);
    if (na != nb) return na < nb;
    return compareUtf16(a.id, b.id) < 0;
  });
  return steps;
}

std::string SuperTabConversation::label() const {
  if (!number) return title;
  return "#" + std::to_string(*number) + " " + title;
}

const SuperTabBuddySession* SuperTabConversation::sessionFor(std::string_view threadId) const {
  for (const auto& session : buddySessions) {
    if (session.thread == threadId) return &session;
  }
  return nullptr;
}

std::optional<std::string> SuperTabThread::askTag() const {
  if (ask == "proposal") return "✋ Proposal";
  return std::nullopt;
}

}  // namespace corvane
