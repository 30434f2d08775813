#include "app/super_tabs/super_tab_message.h"

#include <algorithm>

#include "app/super_tabs/super_tab_read.h"

namespace corvane {

using namespace super_tab_read;
using boost::json::value;

const std::vector<SuperTabReactionEmojiInfo>& superTabReactionEmojis() {
  static const std::vector<SuperTabReactionEmojiInfo> all = {
      {SuperTabReactionEmoji::thumbsUp, "thumbs_up", "\xF0\x9F\x91\x8D"},
      {SuperTabReactionEmoji::tada, "tada", "\xF0\x9F\x8E\x89"},
      {SuperTabReactionEmoji::heart, "heart", "\xE2\x9D\xA4\xEF\xB8\x8F"},
      {SuperTabReactionEmoji::laugh, "laugh", "\xF0\x9F\x98\x84"},
      {SuperTabReactionEmoji::eyes, "eyes", "\xF0\x9F\x91\x80"},
      {SuperTabReactionEmoji::check, "check", "\xE2\x9C\x85"},
      {SuperTabReactionEmoji::rocket, "rocket", "\xF0\x9F\x9A\x80"},
  };
  return all;
}

std::optional<SuperTabReactionEmoji> superTabReactionEmojiOf(std::string_view key) {
  for (const auto& e : superTabReactionEmojis()) {
    if (key == e.wireKey) return e.value;
  }
  return std::nullopt;
}

std::optional<SuperTabVoice> SuperTabVoice::read(const value& v) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  const value* duration = member(*o, "durationMs");
  const value* waveform = member(*o, "waveform");
  const value* transcribed = member(*o, "transcribed");
  if (!duration || !duration->is_number() || duration->to_number<double>() < 0) return std::nullopt;
  if (!waveform || !waveform->is_array()) return std::nullopt;
  if (!transcribed || !transcribed->is_bool()) return std::nullopt;
  SuperTabVoice voice;
  voice.durationMs = *numberAsInteger(*duration);
  for (const value& item : waveform->get_array()) {
    std::optional<int64_t> n = numberAsInteger(item);
    if (!n) return std::nullopt;
    voice.waveform.push_back(int(std::clamp<int64_t>(*n, 0, 31)));
  }
  return voice;
}

std::vector<SuperTabReactionCount> SuperTabReactionCount::listFromJson(const value& v) {
  std::vector<SuperTabReactionCount> out;
  const boost::json::array* items = v.if_array();
  if (!items) return out;
  for (const value& item : *items) {
    const object* o = item.if_object();
    if (!o) continue;
    const value* emoji = member(*o, "emoji");
    if (!emoji || !emoji->is_string()) continue;
    std::optional<SuperTabReactionEmoji> kind = superTabReactionEmojiOf(emoji->get_string());
    if (!kind) continue;
    SuperTabReactionCount count{*kind, {}};
    const value* by = member(*o, "by");
    if (by && !by->is_null()) {
      if (!by->is_array()) throw SuperTabTypeError("Swarm key by is not a list.");
      for (const value& giver : by->get_array()) {
        const object* g = giver.if_object();
        if (!g) continue;
        auto id = textIfText(*g, "id");
        auto gkind = textIfText(*g, "kind");
        if (id && gkind) count.by.push_back({*id, *gkind});
      }
    }
    out.push_back(std::move(count));
  }
  return out;
}

std::optional<SuperTabThumb> SuperTabThumb::read(const value& v) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  for (std::string_view key : {"width", "height", "size"}) {
    const value* n = member(*o, key);
    if (!n || !positive(*n)) return std::nullopt;
  }
  if (!textIfText(*o, "url")) return std::nullopt;
  return SuperTabThumb{textIfText(*o, "link"), numberIfNumber(*o, "expiresAt"), flag(*o, "unlinked")};
}

SuperTabAttachment SuperTabAttachment::fromJson(const object& o) {
  SuperTabAttachment a;
  a.id = requiredText(o, "id");
  a.name = requiredText(o, "name");
  a.mime = requiredText(o, "mime");
  a.size = requiredNumber(o, "size");
  a.url = requiredText(o, "url");
  a.link = textIfText(o, "link");
  a.unlinked = flag(o, "unlinked");
  a.expiresAt = numberIfNumber(o, "expiresAt");
  if (const value* voice = member(o, "voice")) a.voice = SuperTabVoice::read(*voice);
  if (const value* w = member(o, "width")) a.width = positive(*w);
  if (const value* h = member(o, "height")) a.height = positive(*h);
  if (const value* t = member(o, "thumb")) a.thumb = SuperTabThumb::read(*t);
  return a;
}

SuperTabDelivery SuperTabDelivery::fromJson(const object& o) {
  SuperTabDelivery d;
  d.id = optionalText(o, "id");
  d.agentId = optionalText(o, "agentId").value_or("");
  d.status = optionalText(o, "status").value_or("");
  (void)optionalText(o, "holdReason");
  (void)optionalNumber(o, "claimFailures");
  if (const value* since = member(o, "claimFailingSince")) d.claimFailingSince = timeIfText(*since);
  return d;
}

int SuperTabDelivery::receiptOrder() const {
  if (status == "uncertain") return 0;
  if (status == "queued" || status == "claimed") return 1;
  if (status == "delivered" || status == "confirmed") return 2;
  if (status == "answered") return 3;
  if (status == "cancelled") return 4;
  return 5;
}

std::optional<SuperTabPage> SuperTabPage::read(const value& v) {
  if (const object* o = v.if_object()) {
    const value* sequence = member(*o, "sequence");
    const value* id = member(*o, "id");
    if (sequence && sequence->is_number() && id && id->is_string()) {
      return SuperTabPage{*numberAsInteger(*sequence), std::string(id->get_string())};
    }
  } else if (v.is_null()) {
    return std::nullopt;
  }
  throw SuperTabFormatError("Invalid Swarm page.");
}

object SuperTabPage::toJson() const {
  object o;
  o["sequence"] = sequence;
  o["id"] = id;
  return o;
}

namespace {

constexpr std::string_view kBuildPrefix = "Let's build: ";

std::string_view kindOf(const object& o) {
  const value* kind = member(o, "kind");
  return kind && kind->is_string() ? std::string_view(kind->get_string()) : std::string_view();
}

bool hasKind(const object& o, std::string_view wanted) {
  const value* kind = member(o, "kind");
  return kind && kind->is_string() && kind->get_string() == wanted;
}

}  // namespace

SuperTabMessage SuperTabMessage::fromJson(const object& o) {
  SuperTabMessage m;
  m.id = requiredText(o, "id");
  m.conversationId = requiredText(o, "conversationId");
  m.text = requiredText(o, "text");
  const value* sourceValue = member(o, "source");
  object source = !sourceValue || sourceValue->is_null() ? object() : superTabMap(*sourceValue);
  std::string_view sourceKind = kindOf(source);
  if ((sourceKind == "task-line" || sourceKind == "buddy-proposal") && m.text.starts_with(kBuildPrefix)) {
    m.text.erase(0, kBuildPrefix.size());
  }
  m.replyTo = optionalText(o, "replyTo");
  m.thread = optionalText(o, "thread");
  m.alsoInChat = flag(o, "alsoInChat");
  m.buddySession = flag(o, "buddySession");
  m.sequence = requiredNumber(o, "sequence");
  const value* author = member(o, "author");
  if (!author) throw SuperTabFormatError("Invalid Swarm response.");
  m.author = superTabMap(*author);
  m.source = std::move(source);
  m.createdAt = optionalTime(o, "createdAt");
  m.editedAt = optionalTime(o, "editedAt");
  m.deletedAt = optionalTime(o, "deletedAt");
  if (const value* list = member(o, "attachments"); list && list->is_array()) {
    for (const value& item : list->get_array()) {
      try {
        m.attachments.push_back(SuperTabAttachment::fromJson(superTabMap(item)));
      } catch (const std::exception&) {
        // A bad attachment drops itself alone.
      }
    }
  }
  if (const value* reactions = member(o, "reactions")) m.reactions = SuperTabReactionCount::listFromJson(*reactions);
  m.mentions = textEntries(o, "mentions");
  if (!isAbsentOrNull(o, "deliveries")) m.deliveries = objectList(*member(o, "deliveries"));
  return m;
}

std::string SuperTabMessage::authorId() const {
  std::optional<std::string> id = optionalText(author, "id");
  return id.value_or("");
}

bool SuperTabMessage::fromAgent() const { return hasKind(author, "agent"); }
bool SuperTabMessage::fromTerminal() const { return hasKind(source, "native"); }

bool SuperTabMessage::terminalGap() const {
  auto phase = textIfText(source, "phase");
  return fromTerminal() && phase == "gap";
}

bool SuperTabMessage::terminalPrompt() const {
  auto phase = textIfText(source, "phase");
  return fromTerminal() && phase == "prompt";
}

bool SuperTabMessage::instructionsSave() const { return hasKind(source, "instructions"); }

bool SuperTabMessage::postedForAuthor() const {
  return hasKind(source, "task-line") || hasKind(source, "buddy-proposal");
}

bool SuperTabMessage::threadReply() const { return thread && *thread != id; }
bool SuperTabMessage::inMainStream() const { return threadReply() ? alsoInChat : true; }

std::optional<SuperTabDelivery> SuperTabMessage::receiptDelivery() const {
  std::optional<SuperTabDelivery> best;
  for (const object& raw : deliveries) {
    SuperTabDelivery d = SuperTabDelivery::fromJson(raw);
    if (!best || d.receiptOrder() < best->receiptOrder()) best = std::move(d);
  }
  return best;
}

int superTabMessageOrder(const SuperTabMessage& a, const SuperTabMessage& b) {
  if (a.sequence != b.sequence) return a.sequence < b.sequence ? -1 : 1;
  auto c = compareUtf16(a.id, b.id);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {

// A text of `o` as the derived properties read it: absent or null gives
// none, another kind is a malformed message.
std::optional<std::string> strictText(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw SuperTabFormatError("Invalid Swarm response.");
  return std::string(v->get_string());
}

bool strictFlag(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v || v->is_null()) return false;
  if (!v->is_bool()) throw SuperTabFormatError("Invalid Swarm response.");
  return v->get_bool();
}

std::optional<std::string> sourceKind(const object& source) { return strictText(source, "kind"); }

}  // namespace

std::optional<SuperTabRoute> SuperTabRoute::fromSource(const object& source) {
  if (kindOf(source) != "route") return std::nullopt;
  auto decisionId = textIfText(source, "decisionId");
  const value* pick = member(source, "pick");
  if (!decisionId || !pick || !pick->is_object()) return std::nullopt;
  auto pickId = textIfText(pick->get_object(), "id");
  auto pickTitle = textIfText(pick->get_object(), "title");
  if (!pickId || !pickTitle) return std::nullopt;
  SuperTabRoute route;
  route.decisionId = *decisionId;
  route.via = textIfText(source, "via").value_or("order");
  route.why = textIfText(source, "why").value_or("");
  if (const value* p = member(source, "p"); p && p->is_number()) route.p = p->to_number<double>();
  route.pick = SuperTabRouteChoice{*pickId, *pickTitle};
  return route;
}

bool SuperTabReactionCount::includes(std::string_view personId) const {
  return std::any_of(by.begin(), by.end(), [&](const SuperTabReactionGiver& g) {
    return g.kind == "person" && g.id == personId;
  });
}

bool SuperTabAttachment::isImage() const {
  return mime == "image/png" || mime == "image/jpeg" || mime == "image/gif" || mime == "image/webp";
}

std::string SuperTabMessage::authorName() const {
  if (fromAgent()) {
    if (auto shown = strictText(author, "displayName")) return *shown;
  }
  return strictText(author, "name").value_or("Unknown");
}

std::optional<std::string> SuperTabMessage::promptAlertAgentId() const {
  if (sourceKind(source) != "terminal-alert" || strictText(source, "alert") != "prompt") return std::nullopt;
  return strictText(source, "agentId");
}

std::optional<std::string> SuperTabMessage::leadLimitAgentId() const {
  if (sourceKind(source) != "terminal-alert" || strictText(source, "alert") != "limit" ||
      !strictFlag(source, "lead")) {
    return std::nullopt;
  }
  return strictText(source, "agentId");
}

std::optional<std::string> SuperTabMessage::terminalNote() const {
  if (sourceKind(source) != "native") return std::nullopt;
  std::optional<std::string> phase = strictText(source, "phase");
  if (phase == "gap") return "Terminal recording interrupted";
  object op;
  if (const value* v = member(source, "operator"); v && !v->is_null()) op = superTabMap(*v);
  std::optional<std::string> name = strictText(op, "name");
  if (phase == "prompt" && name) return "Terminal input · session opened by " + *name;
  return "Terminal answer";
}

bool SuperTabMessage::terminalEvent() const {
  auto kind = sourceKind(source);
  return kind == "terminal-input" || kind == "terminal-alert";
}

bool SuperTabMessage::shipLine() const { return sourceKind(source) == "ship"; }
bool SuperTabMessage::sessionEnded() const { return sourceKind(source) == "buddy-session-ended"; }

std::optional<std::string> SuperTabMessage::sessionEndReason() const {
  if (!sessionEnded()) return std::nullopt;
  return strictText(source, "reason");
}

std::string superTabText(SuperTabMedal medal) {
  switch (medal) {
    case SuperTabMedal::gold: return "SuperTabMedal.gold";
    case SuperTabMedal::silver: return "SuperTabMedal.silver";
    case SuperTabMedal::bronze: return "SuperTabMedal.bronze";
  }
  return "SuperTabMedal.gold";
}

}  // namespace corvane
