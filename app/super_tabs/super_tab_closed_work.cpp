#include "app/super_tabs/super_tab_closed_work.h"

#include "app/logging/app_log.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_groups.h"
#include "app/super_tabs/super_tab_parts.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;

SuperTabClosedWork& SuperTabClosedWork::of(SuperTabController& owner) { return owner.companion<SuperTabClosedWork>(); }

SuperTabClosedWork::SuperTabClosedWork(SuperTabController& owner) : owner_(owner), life_(owner.loop()) {}

SuperTabClosedWork::~SuperTabClosedWork() { life_.end(); }

void SuperTabClosedWork::started() {
  fullLoads_ = owner_.fullLoads();
  takenAway_ = owner_.takenAway();
  watch_ = life_.listen(owner_, [this] { check(); });
  owner_.addDisposeHook([this] { life_.end(); });
}

void SuperTabClosedWork::check() {
  if (owner_.disposed()) return;
  if (owner_.takenAway() != takenAway_) {
    takenAway_ = owner_.takenAway();
    if (takenAway_) forget();
  }
  if (owner_.fullLoads() != fullLoads_) {
    fullLoads_ = owner_.fullLoads();
    forget();
    if (since_) readClosedShipped(*since_).ignore();
  }
}

void SuperTabClosedWork::raise() {
  ++revision_;
  notifyListeners();
}

bool SuperTabClosedWork::gone(int64_t turn) const {
  return owner_.disposed() || owner_.takenAway() || turn != turn_;
}

void SuperTabClosedWork::forget() {
  ++turn_;
  reading_.reset();
  shipped_.clear();
  projects_.clear();
  failed_ = false;
  if (!owner_.disposed()) raise();
}

Future<void> SuperTabClosedWork::readClosedShipped(WallTime since) {
  if (owner_.disposed() || owner_.takenAway() || !owner_.parts()) return readyVoid();
  if (reading_) return *reading_;
  Future<void> read = readAll(since, turn_);
  if (read.isComplete()) return read;
  reading_ = read;
  read.onComplete(life_.guard([this, read] {
    if (reading_ && reading_->state() == read.state()) reading_.reset();
  }));
  return read;
}

Future<void> SuperTabClosedWork::readAll(WallTime since, int64_t turn) {
  since_ = since;
  if (failed_) {
    failed_ = false;
    raise();
  }
  std::vector<std::string> projects;
  if (auto snapshot = owner_.snapshot()) {
    for (const auto& p : snapshot->projects) projects.push_back(p.id);
  }
  for (const auto& id : projects) {
    if (projects_.count(id)) continue;
    try {
      Future<void> project = readProject(id, since, turn);
      co_await life_.guard(project);
      if (turn != turn_) co_return;
      projects_.insert(id);
    } catch (...) {
      std::exception_ptr error = std::current_exception();
      if (gone(turn)) co_return;
      if (SuperTabController::demandsUpdate(error)) {
        owner_.requireUpdate();
        owner_.changed();
        co_return;
      }
      appLog().warn("swarm", "closed tasks read failed: " + SuperTabController::failureForLog(error));
      failed_ = true;
      raise();
    }
  }
}

SuperTabClosedPage superTabClosedPage(const json::value& got) {
  json::object answer = super_tab_read::superTabMap(got);
  const json::value* groups = answer.if_contains("groups");
  if (!groups || !groups->is_array()) throw SuperTabFormatError("Invalid Swarm response.");
  SuperTabClosedPage page;
  for (const json::value& entry : groups->get_array()) {
    const json::value* data = entry.is_object() ? entry.get_object().if_contains("data") : nullptr;
    if (!data || !data->is_object()) throw SuperTabFormatError("Invalid Swarm response.");
    page.groups.push_back(SuperTabConversation::fromJson(data->get_object()));
  }
  const json::value* next = answer.if_contains("next");
  if (!next || next->is_null() || page.groups.empty()) return page;
  if (!next->is_string()) throw SuperTabFormatError("Invalid Swarm response.");
  page.next = std::string(next->get_string());
  const json::value* changedAt = groups->get_array().back().get_object().if_contains("changedAt");
  if (changedAt && changedAt->is_number()) page.lastChangedAt = changedAt->to_number<double>();
  return page;
}

Future<void> SuperTabClosedWork::readProject(std::string projectId, WallTime since, int64_t turn) {
  const int64_t sinceMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(since.time_since_epoch()).count();
  std::optional<std::string> cursor;
  for (int page = 0; page < kMaxPages; ++page) {
    Future<json::value> asked = owner_.call()("GET", superTabDormantGroupsPath(owner_.path(), projectId, cursor), std::nullopt);
    json::value got = co_await life_.guard(asked);
    if (gone(turn)) co_return;
    SuperTabClosedPage read = superTabClosedPage(got);
    bool entered = false;
    for (auto& task : read.groups) {
      if (!task.shippedAt || *task.shippedAt < since) continue;
      std::string id = task.id;
      shipped_.insert_or_assign(std::move(id), std::move(task));
      entered = true;
    }
    if (entered) raise();
    if (!read.next) co_return;
    if (read.lastChangedAt && *read.lastChangedAt < double(sinceMs)) co_return;
    cursor = std::move(read.next);
  }
  appLog().warn("swarm", "closed tasks read stopped at 40 pages");
}

std::vector<SuperTabConversation> SuperTabClosedWork::closedShipped() const {
  std::vector<SuperTabConversation> out;
  for (const auto& [id, task] : shipped_) out.push_back(task);
  return out;
}

}  // namespace corvane
