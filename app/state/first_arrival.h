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
//   bool opened = co_await arrival.run(host);
#pragma once

#include <functional>
#include <memory>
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
inline constexpr char kFirstArrivalTask[] = "Make a small web page that shows today's date.";

struct AgentCreationAttempt;

// A pane of the workspace as the first arrival sees it.
struct ArrivalPane {
  int id = 0;
  std::string machineId;
  std::optional<std::string> agentId;
};

// What an engine of the local machine reports: installed, and signed in
// (true, false, or none when unknown).
struct ArrivalEngine {
  bool installed = false;
  std::optional<bool> signedIn;
};

// What a run needs of the application around it; the state object's
// adapter implements it, tests give a scripted one.
class FirstArrivalHost {
 public:
  virtual ~FirstArrivalHost() = default;
  virtual const Clock& clock() const = 0;
  virtual bool signedIn() const = 0;
  virtual int64_t epoch() const = 0;
  // The local machine's id once it is among the searchable machines.
  virtual std::optional<std::string> searchableLocalMachineId() const = 0;
  virtual std::vector<ArrivalPane> allPanes() const = 0;
  virtual std::string activeTabId() const = 0;
  // The tab's panes; none when the tab is gone.
  virtual std::optional<std::vector<ArrivalPane>> tabPanes(const std::string& tabId) const = 0;
  // Other tools' sessions on the machine in the range; none when it cannot be searched.
  virtual Future<std::optional<std::vector<ArrivalSearchHit>>> searchSessions(const std::string& machineId,
                                                                             WallTime from, WallTime to,
                                                                             Duration budget) = 0;
  virtual bool folderExists(const std::string& path) const = 0;
  virtual Future<void> probeEngines(const std::string& machineId) = 0;
  virtual std::optional<ArrivalEngine> engine(const std::string& machineId, const std::string& engine) const = 0;
  // A new project folder on this computer for the task; its path.
  virtual Future<std::string> prepareProjectFolder(const std::string& label, WallTime at, const std::string& task) = 0;
  // Each answers none when the corvane started in the current tab, else the text to show.
  virtual Future<std::optional<std::string>> createAgent(const std::string& machineId, const std::string& engine,
                                                         const std::string& cwd,
                                                         std::shared_ptr<AgentCreationAttempt> attempt) = 0;
  virtual Future<std::optional<std::string>> resumeConversation(const std::string& machineId,
                                                                const ArrivalSession& session,
                                                                std::shared_ptr<AgentCreationAttempt> attempt) = 0;
  // Puts the task into the pane's composer and shows the composer.
  virtual void showStarterTask(int paneId, const std::string& task) = 0;
  virtual void focusPane(int paneId) = 0;  // with reveal
  virtual void measureStarted() = 0;
  virtual void measureReady(const std::string& machineId, const std::string& agentId) = 0;
};

// "Claude Code", "Codex", else the engine's own name.
std::string externalEngineName(const std::string& engine);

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
  // The creation went out and its confirmation is still awaited.
  bool checkingStatus() const;
  // A "check:" state can be retried only while the run that made the
  // unconfirmed start keeps its attempt in memory (not after a restart).
  bool canRetry() const;
  std::optional<std::string> error() const;
  bool opening() const { return opening_; }
  const std::optional<ArrivalSession>& chosenSession() const { return chosenSession_; }
  const std::optional<std::string>& chosenEngine() const { return chosenEngine_; }
  // Ends the flow for good.
  void dismiss();
  // Nothing of a run resumes afterwards.
  void dispose() { lifetime_.end(); }

  // Opens one corvane when pending; the run in progress when there is one.
  // True only when a pane opened. `stillCurrent` may stop it at any wait.
  Future<bool> run(FirstArrivalHost& host, std::function<bool()> stillCurrent = nullptr);
  // Runs again after a failure when `canRetry`; else false.
  Future<bool> retry(FirstArrivalHost& host, std::function<bool()> stillCurrent = nullptr);
  // Other tools' sessions of the last 30 days in existing folders, newest first.
  Future<std::vector<ArrivalSession>> recentSessions(FirstArrivalHost& host, std::string machineId);

 private:
  struct Run;
  Future<void> decide(bool downloads);
  Future<std::optional<std::string>> read();
  void write(std::string value);
  Future<bool> runOnce(FirstArrivalHost& host, std::function<bool()> stillCurrent);
  Future<bool> steps(Run& r);
  // The run still counts: not ended, same sign-in, the caller's check, same tab.
  bool current(const Run& r) const;
  Future<std::optional<std::string>> localMachine(Run& r);
  Future<bool> open(Run& r, const std::string& machineId);
  bool fail(Run& r, std::string message);
  bool endRun();

  LocalKeyValueStore& store_;
  std::optional<std::string> state_;
  std::optional<Future<void>> loading_;
  std::optional<std::string> failure_;
  bool opening_ = false;
  std::optional<Future<bool>> running_;
  std::optional<ArrivalSession> chosenSession_;
  std::optional<std::string> chosenEngine_;
  std::optional<FirstArrivalPlan> plan_;
  std::shared_ptr<AgentCreationAttempt> attempt_;
  std::optional<std::string> projectFolder_;
  std::optional<std::string> machineId_;
  Lifetime lifetime_;
};

class FileSystem;
// Makes a new, empty folder <home>/corvanes/<label>-<YYYY-MM-DD>, numbered
// "-2", "-3" … when the name is taken; never one that exists.
std::string reserveCorvaneFolder(FileSystem& fs, const std::string& home, const std::string& label, WallTime at);

}  // namespace corvane
