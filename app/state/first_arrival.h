// The first run of a new user: which one session to open without asking
// (resume the newest recent session of another agent tool, else start the
// best available engine fresh), and the flow's progress kept under one key
// of the per-user store, so that it ends once something opened or the user
// gave it up.
//
//   FirstArrival arrival(store);
//   co_await arrival.begin(true);   // "new", or the stored state
//   if (arrival.needsRecovery()) show(*arrival.error());
//   FirstArrivalPlan plan = planFirstArrival(installed, true, recent, signedIn, signedOut);
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

// A recent session of an agent tool that the first arrival may resume.
struct ArrivalSession {
  std::string engine;  // "claude" or "codex"
  std::string sessionId;
  std::string cwd;
  std::string title;
  WallTime at{};
  bool operator==(const ArrivalSession&) const = default;
};

// What the first arrival opens: at most one session to resume or one
// engine to start.
struct FirstArrivalPlan {
  std::vector<std::vector<ArrivalSession>> resume;
  std::vector<std::string> start;
  bool isEmpty() const { return resume.empty() && start.empty(); }
  bool operator==(const FirstArrivalPlan&) const = default;
};

// The part of a session search hit the first arrival reads.
struct ArrivalSearchHit {
  struct External {
    std::string engine;
    std::string sessionId;
    bool open = false;  // the session runs now
  };
  std::optional<External> external;
  std::string cwd;
  std::string title;
  std::optional<WallTime> lastAt;
  std::optional<WallTime> at;
};

// Engine sets are of "claude", "codex" and "opencode".
FirstArrivalPlan planFirstArrival(const std::set<std::string>& installed, bool stateIsNew,
                                  const std::vector<ArrivalSession>& recent, const std::set<std::string>& signedIn,
                                  const std::set<std::string>& signedOut);

// The resumable sessions among the hits, newest first; `folderAccepted`
// says whether a session's folder may be used (a throw rejects it).
std::vector<ArrivalSession> sessionsFromHits(const std::vector<ArrivalSearchHit>& hits,
                                             const std::function<bool(const std::string&)>& folderAccepted);

inline constexpr char kFirstArrivalKey[] = "first_arrival_v1";

class FirstArrival {
 public:
  // `store` must outlive the flow.
  explicit FirstArrival(LocalKeyValueStore& store) : store_(store) {}

  // Reads and decides once; later calls hand out the same step. A stored
  // "done" or recovery state stays; anything else becomes "new" (with
  // downloads) or "agents" and is written back.
  Future<void> begin(bool downloads);
  // Waits for begin's step when it ran, else reads the state without writing.
  Future<void> restore();

  // None until read; "new", "agents", "done", "retry:…" or "check:…".
  const std::optional<std::string>& state() const { return state_; }
  bool pending() const;
  bool needsRecovery() const;
  // A "check:" state can be retried only by the run that made the
  // unconfirmed start, which keeps its attempt in memory; the run is not
  // built yet, so no such attempt exists.
  bool canRetry() const;
  std::optional<std::string> error() const;
  // Ends the flow for good.
  void dismiss();

 private:
  Future<void> decide(bool downloads);
  Future<std::optional<std::string>> read();
  void write(std::string value);

  LocalKeyValueStore& store_;
  std::optional<std::string> state_;
  std::optional<Future<void>> loading_;
  std::optional<std::string> failure_;
  bool opening_ = false;
  Lifetime lifetime_;
};

}  // namespace corvane
