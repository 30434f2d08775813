// Members, agents and projects of a Swarm, their avatar pictures, and the
// default usernames made from e-mail addresses.
//
//   SuperTabPerson p = SuperTabPerson::fromJson(row);
//   std::vector<SuperTabPerson> people = superTabUsernames(std::move(read));
//   auto avatar = SuperTabAvatarPicture::fromJson(value);   // none for a refused address
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/foundation/clock.h"

namespace corvane {

// The two hosts an uploaded avatar may live on (settings).
struct SuperTabAvatarHosts {
  std::string objectStorageHost;  // any path
  std::string staticContentHost;  // only avatars/<segments>
};
// The hosts used by the record readers; empty until configured, so no
// uploaded picture is accepted before then.
SuperTabAvatarHosts& superTabAvatarHosts();

struct SuperTabPresetAvatar {
  std::string key;
  std::string glyph() const;
};
struct SuperTabUploadedAvatar {
  std::string url;
  // The picture when `url` is https on one of the two hosts, with the
  // static host's path rule.
  static std::optional<SuperTabUploadedAvatar> of(std::string_view url,
                                                  const SuperTabAvatarHosts& hosts = superTabAvatarHosts());
};
struct SuperTabAvatarPicture {
  std::variant<SuperTabPresetAvatar, SuperTabUploadedAvatar> picture;
  static std::optional<SuperTabAvatarPicture> fromJson(const boost::json::value& v,
                                                       const SuperTabAvatarHosts& hosts = superTabAvatarHosts());
};

struct SuperTabPersonStatus {
  std::string text;
  std::optional<std::string> emoji;
  std::optional<WallTime> until;
  static std::optional<SuperTabPersonStatus> fromJson(const boost::json::value& v);
  bool shownAt(WallTime t) const { return !until || t < *until; }
  std::string label() const { return emoji ? *emoji + " " + text : text; }
};

struct SuperTabPerson {
  std::string id;
  std::string email;
  std::string role;
  std::optional<std::string> generation;
  std::optional<std::string> joinedVia;
  std::optional<SuperTabAvatarPicture> avatar;
  std::optional<SuperTabPersonStatus> status;
  std::optional<std::string> timeZone;
  std::optional<std::string> chosenUsername;
  std::optional<std::string> name;
  std::string username;

  static SuperTabPerson fromJson(const boost::json::object& o);
  bool canWrite() const { return role == "owner" || role == "collaborator"; }
  std::optional<SuperTabPersonStatus> statusAt(WallTime t) const;
};

// The default username of an e-mail address.
std::string superTabDefaultUsername(std::string_view email);
// Gives every person without a chosen username a default one unique among
// the Swarm's usernames (the default, then with 2, 3, ... appended).
std::vector<SuperTabPerson> superTabUsernames(std::vector<SuperTabPerson> people);

struct SuperTabBuddySessionOf {
  std::optional<std::string> projectId;
  static std::optional<SuperTabBuddySessionOf> fromJson(const boost::json::value& v);
};

struct SuperTabAgent {
  std::string id;
  std::string projectId;
  bool hasProject = false;
  std::string name;
  std::optional<std::string> displayName;
  std::string machineId;
  std::string corvaneId;
  std::string contributorId;
  std::string machineOwnerId;
  std::optional<std::string> role;
  std::optional<std::string> kind;
  std::optional<std::string> chatId;
  std::optional<bool> myAgent;
  std::optional<std::string> roleName;
  std::optional<std::string> buddyPersonId;
  std::optional<SuperTabBuddySessionOf> buddySession;
  std::optional<WallTime> limitedUntil;
  std::vector<std::string> alerting;
  std::optional<boost::json::object> switchRequest;
  std::optional<std::string> gridModel;
  std::optional<std::string> profileId;
  std::optional<SuperTabAvatarPicture> avatar;
  std::optional<WallTime> downSince;
  std::optional<std::string> workDecision;
  std::optional<std::string> crewRole;
  std::optional<std::string> lane;
  bool asleep = false;
  std::optional<WallTime> asleepSince;
  bool moved = false;
  bool confidential = false;
  boost::json::object configuration;

  static SuperTabAgent fromJson(const boost::json::object& o);
  // None for a team agent.
  const std::optional<std::string>& personId() const { return buddyPersonId; }
  std::string engine() const;
  bool isMainBuddy() const { return buddyPersonId && !buddySession; }
  bool keptClosed() const { return workDecision == "keep" && downSince; }
};

struct SuperTabProject {
  std::string id;
  std::string name;
  std::string ownerId;
  std::string leadConversationId;
  std::string skillMode;
  std::optional<std::string> coordinatorName;
  int64_t instructionsRevision = 0;
  int64_t notesRevision = 0;
  bool isPrivate = false;
  std::vector<std::string> memberIds;
  std::map<std::string, std::optional<std::string>> memberGenerations;
  std::optional<boost::json::object> repository;
  bool boardMode = false;
  std::vector<std::string> chatPersonIds;
  std::optional<std::string> decider;

  static SuperTabProject fromJson(const boost::json::object& o);
  bool canSteer(std::string_view personId, bool ownsSwarm) const;
  bool canChat(std::string_view personId, bool ownsSwarm) const;
};

}  // namespace corvane
