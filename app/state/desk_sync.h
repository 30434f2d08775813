// Keeps the workspace's tabs in step with the desk on the service: joins
// once per sign-in, queues the diff of every save and sends it one batch at
// a time (backing off 5, 10, 20, 40, then 60 s after failures), reads the
// desk when told it changed, and hands each document, with the queued
// operations replayed on top, to the reconciliation.
//
//   DeskSync desk(service, [&] { return app.authWork(); });
//   desk.projection = [&] { return workspace.deskProjection(); };
//   desk.ensure(epoch);          // after the local machine id is followed
//   desk.queueDiff();            // at every layout save
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "app/state/desk_doc.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"
#include "ui/foundation/loop.h"

namespace corvane {

// The desk calls of the API client: GET /api/desk and POST /api/desk/ops.
// None when the service answers 404 or 401; other failures throw.
class DeskService {
 public:
  virtual ~DeskService() = default;
  virtual Future<std::optional<boost::json::value>> desk() = 0;
  virtual Future<std::optional<boost::json::value>> deskOps(boost::json::array ops) = 0;
};

struct DeskSyncState {
  int64_t revision = 0;
  // The desk as this app believes it: the base of the next diff.
  std::vector<DeskTab> tabs;
  // Operations the service has not accepted yet, oldest first.
  boost::json::array queue;
  bool joined = false;
  bool flushing = false;
  int failures = 0;

  void reset();
};

class DeskSync {
 public:
  DeskSync(DeskService& service, std::function<int64_t()> epoch) : service_(service), epoch_(std::move(epoch)) {}
  DeskSync(const DeskSync&) = delete;
  DeskSync& operator=(const DeskSync&) = delete;

  // The wait before retrying after `failures` failed sends in a row (1 or more).
  static Duration retryDelay(int failures);

  const DeskSyncState& state() const { return state_; }
  bool joined() const { return state_.joined; }

  // What the workspace gives: its tracked tabs in desk form; new desk ids
  // for its tabs that have none; whether an agent is still being started;
  // the merge of a desk state into the tabs (it ends by saving, which
  // queues the diff again).
  std::function<std::vector<DeskTab>()> projection;
  std::function<void()> giveDeskIds;
  std::function<bool(const std::string& machineId, const std::string& agentId)> keepsPendingAgent;
  std::function<void(const std::vector<DeskTab>& next, const std::vector<DeskTab>& previous, bool joining)> reconcile;
  // The channel "desk" of the log.
  std::function<void(const std::string& line)> log;

  bool allowed = false;
  // Starts the join when allowed, not joined and none runs; not awaited.
  void ensure(int64_t epoch);
  // One join at a time: a second call shares the running one.
  Future<void> start(int64_t epoch);
  Future<void> fetch();
  void queueDiff();
  Future<void> flush();
  void apply(const DeskDoc& doc, bool joining = false);
  // Signing out or changing account.
  void reset();

 private:
  Future<void> join(int64_t epoch);
  Future<void> runJoin(int64_t epoch);
  void note(const std::string& line) {
    if (log) log(line);
  }

  DeskService& service_;
  std::function<int64_t()> epoch_;
  DeskSyncState state_;
  std::optional<Future<void>> joining_;
  Timer retryTimer_;
};

}  // namespace corvane
