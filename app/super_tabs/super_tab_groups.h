// Conversation groups an open Swarm's state read does not carry: one
// conversation's group, read on demand, and a project's dormant (closed)
// groups, read once and then page by page. One dormant read per project
// runs at a time; a page that arrives after the parts were loaded anew is
// dropped. Owned by its controller; UI loop only.
//
//   bool known = co_await controller.groups().loadGroup("c9");
//   co_await controller.groups().loadDormant("p1");          // first page
//   if (groups.hasEarlierDormant("p1")) groups.loadDormant("p1", true);
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/super_tabs/super_tab_conversation.h"

#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

class SuperTabController;
struct SuperTabSnapshot;

// The path of a project's dormant groups page, before `cursor` when given.
std::string superTabDormantGroupsPath(const std::string& swarmPath, const std::string& projectId,
                                      const std::optional<std::string>& cursor);

class SuperTabGroups {
 public:
  explicit SuperTabGroups(SuperTabController& controller) : c_(controller) {}
  SuperTabGroups(const SuperTabGroups&) = delete;
  SuperTabGroups& operator=(const SuperTabGroups&) = delete;

  // Makes sure the snapshot knows the conversation; false when it does not
  // (a failed read goes to the controller's error text).
  Future<bool> loadGroup(std::string conversationId);
  // Reads a project's dormant groups, or their earlier page; failures are
  // logged, an update requirement stops the controller's reads.
  Future<void> loadDormant(const std::string& projectId, bool earlier = false);
  bool dormantLoaded(const std::string& projectId) const { return dormantNext_.count(projectId) > 0; }
  bool hasEarlierDormant(const std::string& projectId) const;
  bool dormantLoading(const std::string& projectId) const { return dormantReads_.count(projectId) > 0; }
  // When a group part last changed.
  std::optional<WallTime> groupChangedAt(const std::string& groupId) const;
  // A project's conversations in the snapshot's order; empty without one.
  const std::vector<std::shared_ptr<const SuperTabConversation>>& projectConversations(const std::string& projectId) const;
  // After a read that loaded the whole state: dormant groups are read
  // again on demand.
  void forgetDormant();

 private:
  Future<void> readDormant(std::string projectId, bool earlier);

  SuperTabController& c_;
  // Present once a project's dormant groups were read: the cursor of
  // earlier ones, or none.
  std::map<std::string, std::optional<std::string>> dormantNext_;
  std::map<std::string, Future<void>> dormantReads_;
  // The conversations by project, of the snapshot they were indexed from.
  mutable std::weak_ptr<const SuperTabSnapshot> indexedFrom_;
  mutable std::map<std::string, std::vector<std::shared_ptr<const SuperTabConversation>>> indexed_;
};

}  // namespace corvane
