// A Swarm chat message as the service sends it, with its attachments,
// reactions and delivery receipts, the page cursor of a conversation and
// the message order. Records are immutable values read from JSON.
//
//   SuperTabMessage m = SuperTabMessage::fromJson(object);   // throws on a bad id, text or sequence
//   if (auto receipt = m.receiptDelivery()) ...
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/foundation/clock.h"

namespace corvane {

enum class SuperTabReactionEmoji { thumbsUp, tada, heart, laugh, eyes, check, rocket };

struct SuperTabReactionEmojiInfo {
  SuperTabReactionEmoji value;
  const char* wireKey;
  const char* glyph;
};
// The seven kinds in picker order.
const std::vector<SuperTabReactionEmojiInfo>& superTabReactionEmojis();
// The kind whose wire key is `key`.
std::optional<SuperTabReactionEmoji> superTabReactionEmojiOf(std::string_view key);

struct SuperTabVoice {
  int64_t durationMs = 0;
  std::vector<int> waveform;  // each 0 to 31
  // None unless `v` is an object with a non-negative `durationMs`, a list
  // of numbers `waveform` and a boolean `transcribed`.
  static std::optional<SuperTabVoice> read(const boost::json::value& v);
};

struct SuperTabReactionGiver {
  std::string id;
  std::string kind;
  bool operator==(const SuperTabReactionGiver&) const = default;
};

// A routing decision a "route" message carries.
struct SuperTabRouteChoice {
  std::string id;
  std::string title;
};

struct SuperTabRoute {
  std::string decisionId;
  std::string via;  // "order" when the source names none
  std::string why;
  std::optional<double> p;
  SuperTabRouteChoice pick;
  // None unless `kind` is "route" with a text `decisionId` and a `pick`
  // object whose `id` and `title` are texts.
  static std::optional<SuperTabRoute> fromSource(const boost::json::object& source);
};

struct SuperTabReactionCount {
  SuperTabReactionEmoji emoji;
  std::vector<SuperTabReactionGiver> by;
  // A non-list gives none; unknown emoji and bad givers are skipped; a
  // `by` that is not a list is a type error.
  static std::vector<SuperTabReactionCount> listFromJson(const boost::json::value& v);
  // A person (kind "person") with that id gave it.
  bool includes(std::string_view personId) const;
};

struct SuperTabThumb {
  std::optional<std::string> link;
  std::optional<int64_t> expiresAt;
  bool unlinked = false;
  // None unless an object with positive whole `width`, `height`, `size`
  // and a text `url`.
  static std::optional<SuperTabThumb> read(const boost::json::value& v);
};

struct SuperTabAttachment {
  std::string id;
  std::string name;
  std::string mime;
  int64_t size = 0;
  std::string url;
  std::optional<std::string> link;
  bool unlinked = false;
  std::optional<int64_t> expiresAt;
  std::optional<SuperTabVoice> voice;
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<SuperTabThumb> thumb;

  static SuperTabAttachment fromJson(const boost::json::object& o);
  // PNG, JPEG, GIF or WebP, written exactly so.
  bool isImage() const;
};

struct SuperTabDelivery {
  std::optional<std::string> id;
  std::string agentId;
  std::string status;
  std::optional<WallTime> claimFailingSince;

  static SuperTabDelivery fromJson(const boost::json::object& o);
  // 0 uncertain, 1 queued/claimed, 2 delivered/confirmed, 3 answered,
  // 4 cancelled, 5 anything else.
  int receiptOrder() const;
  bool pending() const { return status == "queued" || status == "claimed"; }
};

// Where the next older page of a conversation begins.
struct SuperTabPage {
  int64_t sequence = 0;
  std::string id;
  // A cursor, none for null or absent, else "Invalid Swarm page.".
  static std::optional<SuperTabPage> read(const boost::json::value& v);
  boost::json::object toJson() const;
  bool operator==(const SuperTabPage&) const = default;
};

struct SuperTabMessage {
  std::string id;
  std::string conversationId;
  std::string text;
  std::optional<std::string> replyTo;
  std::optional<std::string> thread;
  bool alsoInChat = false;
  bool buddySession = false;
  int64_t sequence = 0;
  boost::json::object author;
  boost::json::object source;
  std::optional<WallTime> createdAt;
  std::optional<WallTime> editedAt;
  std::optional<WallTime> deletedAt;
  std::vector<SuperTabAttachment> attachments;
  std::vector<SuperTabReactionCount> reactions;
  std::vector<std::string> mentions;
  std::vector<boost::json::object> deliveries;

  static SuperTabMessage fromJson(const boost::json::object& o);

  std::string authorId() const;
  bool fromAgent() const;
  bool fromTerminal() const;
  bool terminalGap() const;
  bool terminalPrompt() const;
  bool instructionsSave() const;
  bool postedForAuthor() const;
  bool threadReply() const;
  bool inMainStream() const;

  // The derived properties below read `source` and `author` as the kinds
  // they expect; another kind is "Invalid Swarm response.".
  // The agent's shown name for an agent, else the author's name, else "Unknown".
  std::string authorName() const;
  std::optional<std::string> promptAlertAgentId() const;
  std::optional<std::string> leadLimitAgentId() const;
  // The caption of a terminal message; none for other messages.
  std::optional<std::string> terminalNote() const;
  // Opened a buddy session and is not a thread reply.
  bool sessionRoot() const { return buddySession && !threadReply(); }
  bool terminalEvent() const;
  bool shipLine() const;
  std::optional<SuperTabRoute> route() const { return SuperTabRoute::fromSource(source); }
  // Drawn as a row of its own, never grouped with its neighbours.
  bool drawsOwnRow() const { return shipLine() || terminalEvent() || route().has_value(); }
  bool sessionEnded() const;
  std::optional<std::string> sessionEndReason() const;
  // The least advanced delivery; reads the deliveries, so a badly typed
  // one fails this call.
  std::optional<SuperTabDelivery> receiptDelivery() const;
};

enum class SuperTabMedal { gold, silver, bronze };

// "SuperTabMedal.gold" and the like.
std::string superTabText(SuperTabMedal medal);

// Negative when `a` sorts first: by sequence, then id by UTF-16 units.
int superTabMessageOrder(const SuperTabMessage& a, const SuperTabMessage& b);

}  // namespace corvane
