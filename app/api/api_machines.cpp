#include "app/api/api_machines.h"

#include <set>

#include "app/api/api_replies.h"
#include "app/core/json_rules.h"
#include "app/core/state_error.h"

namespace corvane {

namespace json = boost::json;
using api_internal::objectOrNone;
using json_rules::field;

namespace {

// Each entry of a listing's list; an absent list is empty.
std::vector<Machine> readMachines(const json::value& list, const char* what) {
  std::vector<Machine> out;
  if (list.is_null()) return out;
  const json::array* entries = list.if_array();
  if (!entries) throw ApiTypeError(std::string(what) + " is not a list");
  for (const json::value& entry : *entries) {
    const json::object* object = entry.if_object();
    if (!object) throw ApiTypeError(std::string(what) + " holds an entry that is not an object");
    out.push_back(Machine::fromJson(*object));
  }
  return out;
}

bool added(const Machine& m) { return m.share && m.share->added; }

// Run after every wait, before the load touches its client again.
void checkAccountEpoch(const std::shared_ptr<int64_t>& current, int64_t epoch) {
  if (*current != epoch) throw StateError(kAccountChangedWhileLoading);
}

}  // namespace

ApiMachines::~ApiMachines() { ++*accountEpoch_; }

bool ApiMachines::sharesDue(MonoTime now) const {
  if (sharesRetryAt_ && now < *sharesRetryAt_) return false;
  return !sharesFetchedAt_ || sharesGenerationLoaded_ < sharesGeneration_ || now - *sharesFetchedAt_ >= 300s;
}

Future<MachineInventory> ApiMachines::machines() {
  const std::shared_ptr<int64_t> currentEpoch = accountEpoch_;
  const int64_t epoch = *currentEpoch;
  const int64_t seq = ++loadSeq_;
  auto listing = client_.get("/api/machines");
  HttpResponse reply = co_await listing;
  checkAccountEpoch(currentEpoch, epoch);
  json::value data = unwrapApiResponse(reply);
  if (!data.is_object()) throw ApiTypeError("the machine listing is not an object");
  const bool listStale = json_rules::isTrue(field(data, "stale"));
  std::vector<Machine> own = readMachines(field(data, "machines"), "machines");
  std::vector<Machine> sharedInline = readMachines(field(data, "sharedMachines"), "sharedMachines");
  std::set<std::string> ownIds;
  for (const auto& m : own) ownIds.insert(m.machineId);
  std::vector<Machine> extraShared;
  for (auto& m : sharedInline) {
    if (!ownIds.contains(m.machineId)) extraShared.push_back(std::move(m));
  }

  std::vector<Machine> shares = sharedCache_;
  const MonoTime now = client_.clock().now();
  if (sharesDue(now)) {
    const int64_t generation = sharesGeneration_;
    std::exception_ptr failure;
    std::vector<Machine> listed;
    try {
      auto sharesCall = client_.get("/api/corvane-shares");
      HttpResponse sharesReply = co_await sharesCall;
      checkAccountEpoch(currentEpoch, epoch);
      if (sharesReply.status != 404) {
        json::value sharesData = unwrapApiResponse(sharesReply);
        listed = readMachines(field(sharesData, "machines"), "shared machines");
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      sharesFetchedAt_ = now;
      sharesGenerationLoaded_ = generation;
      sharesFailures_ = 0;
      sharesRetryAt_.reset();
      shares = std::move(listed);
    } else {
      if (needsSignInAgain(failure)) std::rethrow_exception(failure);
      checkAccountEpoch(currentEpoch, epoch);
      const Duration backOff = sharesFailures_ == 0 ? Duration(60s) : sharesFailures_ == 1 ? Duration(120s) : Duration(300s);
      ++sharesFailures_;
      sharesRetryAt_ = client_.clock().now() + backOff;
    }
  }
  const bool stale = !sharesFetchedAt_ || listStale;
  checkAccountEpoch(currentEpoch, epoch);
  if (loadSeq_ == seq) {
    sharedCache_ = shares;
    inventoryStale_ = stale;
  }

  MachineInventory inventory;
  inventory.stale = stale;
  std::set<std::string> listedIds = ownIds;
  inventory.machines = std::move(own);
  for (const auto& m : extraShared) {
    if (added(m)) {
      inventory.machines.push_back(m);
      listedIds.insert(m.machineId);
    } else {
      inventory.offeredShares.push_back(m);
    }
  }
  for (auto& m : shares) {
    if (listedIds.insert(m.machineId).second) inventory.machines.push_back(std::move(m));
  }
  co_return inventory;
}

void ApiMachines::resetAccountCache() {
  ++*accountEpoch_;
  sharedCache_.clear();
  inventoryStale_ = false;
  sharesFetchedAt_.reset();
  sharesRetryAt_.reset();
  sharesFailures_ = 0;
  sharesGenerationLoaded_ = sharesGeneration_;
}

Future<void> ApiMachines::deleteMachine(std::string machineId) {
  auto pending = client_.call("DELETE", "/api/machines/" + encodePathSegment(machineId), std::nullopt, {.local = true});
  HttpResponse reply = co_await pending;
  unwrapApiResponse(reply);
}

Future<std::optional<std::string>> ApiMachines::renameMachine(std::string machineId, std::string name) {
  json::object body;
  body["name"] = name;
  auto pending = client_.call("PATCH", "/api/machines/" + encodePathSegment(machineId), json::value(std::move(body)),
                      {.local = true});
  HttpResponse reply = co_await pending;
  json::value data = unwrapApiResponse(reply);
  co_return json_rules::anyString(field(data, "name"));
}

Future<std::optional<json::object>> ApiMachines::me() {
  auto pending = client_.get("/api/auth/me");
  HttpResponse reply = co_await pending;
  co_return objectOrNone(unwrapApiResponse(reply));
}

Future<std::optional<json::object>> ApiMachines::updateMe(std::string name) {
  json::object body;
  body["name"] = name;
  auto pending = client_.call("PATCH", "/api/auth/me", json::value(std::move(body)), {.local = true});
  HttpResponse reply = co_await pending;
  co_return objectOrNone(unwrapApiResponse(reply));
}

}  // namespace corvane
