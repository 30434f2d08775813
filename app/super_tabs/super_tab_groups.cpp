#include "app/super_tabs/super_tab_groups.h"

#include "app/logging/app_log.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;

std::string superTabDormantGroupsPath(const std::string& swarmPath, const std::string& projectId,
                                      const std::optional<std::string>& cursor) {
  std::string path = swarmPath + "/groups?dormant=1&projectId=" + superTabQueryValue(projectId);
  if (cursor) path += "&before=" + superTabQueryValue(*cursor);
  return path;
}

Future<bool> SuperTabGroups::loadGroup(std::string conversationId) {
  if (c_.snapshot_ && c_.snapshot_->conversation(conversationId)) co_return true;
  if (!c_.snapshot_ || !c_.parts_) co_return false;
  try {
    Future<bool> reading = c_.readGroup(c_.parts_, conversationId);
    bool taken = co_await c_.life_.guard(reading);
    if (!taken) co_return false;
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    c_.readFailure(error, false);
    c_.changed();
    co_return false;
  }
  if (c_.disposed_) co_return false;
  c_.redraw();
  co_return c_.snapshot_ && c_.snapshot_->conversation(conversationId);
}

bool SuperTabGroups::hasEarlierDormant(const std::string& projectId) const {
  auto it = dormantNext_.find(projectId);
  return it != dormantNext_.end() && it->second.has_value();
}

std::optional<WallTime> SuperTabGroups::groupChangedAt(const std::string& groupId) const {
  if (!c_.parts_) return std::nullopt;
  std::optional<int64_t> at = c_.parts_->groupChangedAt(groupId);
  if (!at) return std::nullopt;
  return WallTime(std::chrono::milliseconds(*at));
}

const std::vector<std::shared_ptr<const SuperTabConversation>>& SuperTabGroups::projectConversations(
    const std::string& projectId) const {
  static const std::vector<std::shared_ptr<const SuperTabConversation>> kNone;
  std::shared_ptr<const SuperTabSnapshot> snapshot = c_.snapshot();
  if (!snapshot) return kNone;
  if (indexedFrom_.lock() != snapshot) {
    indexed_.clear();
    for (const auto& conversation : snapshot->conversations) indexed_[conversation->projectId].push_back(conversation);
    indexedFrom_ = snapshot;
  }
  auto it = indexed_.find(projectId);
  return it == indexed_.end() ? kNone : it->second;
}

void SuperTabGroups::forgetDormant() {
  dormantNext_.clear();
  dormantReads_.clear();
}

Future<void> SuperTabGroups::loadDormant(const std::string& projectId, bool earlier) {
  if (c_.disposed_ || c_.takenAway_ || !c_.parts_) return readyVoid();
  if (auto running = dormantReads_.find(projectId); running != dormantReads_.end()) return running->second;
  bool needed = earlier ? hasEarlierDormant(projectId) : !dormantLoaded(projectId);
  if (!needed) return readyVoid();
  c_.changed();
  Future<void> read = readDormant(projectId, earlier);
  if (read.isComplete()) {
    c_.changed();
    return read;
  }
  dormantReads_.insert_or_assign(projectId, read);
  read.onComplete([this, projectId, read, alive = std::weak_ptr<bool>(c_.alive_)] {
    if (alive.expired()) return;
    auto entry = dormantReads_.find(projectId);
    if (entry != dormantReads_.end() && entry->second.state() == read.state()) dormantReads_.erase(entry);
    if (!c_.disposed_) c_.changed();
  });
  return read;
}

Future<void> SuperTabGroups::readDormant(std::string projectId, bool earlier) {
  std::shared_ptr<SuperTabParts> held = c_.parts_;
  std::optional<std::string> cursor;
  if (earlier) {
    if (auto next = dormantNext_.find(projectId); next != dormantNext_.end()) cursor = next->second;
  }
  try {
    Future<json::value> asked = c_.hooks_.call("GET", superTabDormantGroupsPath(c_.path(), projectId, cursor), std::nullopt);
    json::value got = co_await c_.life_.guard(asked);
    if (c_.disposed_ || c_.takenAway_ || c_.parts_ != held) co_return;
    json::object answer = super_tab_read::superTabMap(got);
    const json::value* groups = answer.if_contains("groups");
    if (!groups || !groups->is_array()) throw SuperTabFormatError("Invalid Swarm response.");
    const json::value* next = answer.if_contains("next");
    SuperTabPartsChange change = held->addDormant(*groups);
    dormantNext_[projectId] =
        next && next->is_string() ? std::optional<std::string>(std::string(next->get_string())) : std::nullopt;
    if (change.changed) c_.redraw();
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    if (c_.disposed_) co_return;
    if (SuperTabController::demandsUpdate(error)) {
      c_.requireUpdate();
      c_.changed();
      co_return;
    }
    appLog().warn("swarm", "closed groups read failed: " + SuperTabController::failureForLog(error));
  }
}

}  // namespace corvane
