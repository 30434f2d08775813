// The optional quick-start lessons of the workspace: open an agent, add a
// pane, zoom a pane, open the command search. The user starts and pauses
// them; they complete from what the workspace shows. Kept in the per-user
// state document under "workspace_quick_start_v1".
//
//   WorkspaceLearning lessons(&CorvaneFileStore::shared());
//   lessons.load().ignore();
//   lessons.start();
//   lessons.observe(/*panes=*/2, /*zoomed=*/false);   // agent and pane done
#pragma once

#include <optional>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/async.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

inline constexpr char kQuickStartKey[] = "workspace_quick_start_v1";

enum class WorkspaceLesson { agent, pane, zoom, commands };

class WorkspaceLearning final : public ChangeNotifier {
 public:
  // `store` may be null (nothing is read or written); it must outlive this.
  explicit WorkspaceLearning(LocalKeyValueStore* store) : store_(store) {}

  Future<void> load();
  // The first lesson not completed, in the order agent, pane, zoom, commands.
  std::optional<WorkspaceLesson> next() const;
  bool finished() const { return completed_.size() == 4; }
  // The quick start is offered: loaded, not running, not paused, not finished.
  bool offer() const { return loaded_ && !active_ && !dismissed_ && !finished(); }
  bool active() const { return active_; }
  bool dismissed() const { return dismissed_; }
  bool completed(WorkspaceLesson l) const;
  // Starts (again from the first lesson when all were done).
  void start();
  void pause();
  void observe(int panesInActiveTab, bool zoomed);
  void commandSearchOpened();
  void dispose() override;

 private:
  bool complete(WorkspaceLesson l);
  void changed();

  LocalKeyValueStore* store_;
  std::vector<WorkspaceLesson> completed_;  // in the order they were completed
  bool active_ = false;
  bool dismissed_ = false;
  bool loaded_ = false;
  bool disposed_ = false;
  int64_t revision_ = 0;
  SerialQueue saving_;
  Lifetime lifetime_;
};

}  // namespace corvane
