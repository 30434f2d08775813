#include "app/state/workspace_learning.h"

#include <algorithm>
#include <boost/json.hpp>

namespace corvane {

namespace json = boost::json;

namespace {

constexpr const char* kLessonNames[] = {"agent", "pane", "zoom", "commands"};

}  // namespace

bool WorkspaceLearning::completed(WorkspaceLesson l) const {
  return std::find(completed_.begin(), completed_.end(), l) != completed_.end();
}

bool WorkspaceLearning::complete(WorkspaceLesson l) {
  if (completed(l)) return false;
  completed_.push_back(l);
  return true;
}

std::optional<WorkspaceLesson> WorkspaceLearning::next() const {
  for (WorkspaceLesson l : {WorkspaceLesson::agent, WorkspaceLesson::pane, WorkspaceLesson::zoom, WorkspaceLesson::commands}) {
    if (!completed(l)) return l;
  }
  return std::nullopt;
}

Future<void> WorkspaceLearning::load() {
  const int64_t revision = revision_;
  try {
    if (store_) {
      auto reading = store_->read(kQuickStartKey);
      std::optional<std::string> text = co_await lifetime_.guard(std::move(reading));
      if (text && !disposed_ && revision == revision_) {
        json::value v = json::parse(*text);
        if (const json::object* o = v.if_object()) {
          const json::value* a = o->if_contains("active");
          const json::value* d = o->if_contains("dismissed");
          active_ = a && a->is_bool() && a->as_bool();
          dismissed_ = d && d->is_bool() && d->as_bool();
          if (const json::value* c = o->if_contains("completed"); c && c->is_array()) {
            for (const json::value& entry : c->as_array()) {
              if (!entry.is_string()) continue;
              for (int i = 0; i < 4; ++i) {
                if (entry.as_string() == kLessonNames[i]) complete(static_cast<WorkspaceLesson>(i));
              }
            }
          }
        }
      }
    }
  } catch (const std::exception&) {
    // A malformed value leaves the defaults.
  }
  if (disposed_) co_return;
  loaded_ = true;
  notifyListeners();
}

void WorkspaceLearning::start() {
  if (finished()) completed_.clear();
  active_ = true;
  dismissed_ = false;
  changed();
}

void WorkspaceLearning::pause() {
  active_ = false;
  dismissed_ = true;
  changed();
}

void WorkspaceLearning::observe(int panesInActiveTab, bool zoomed) {
  if (!active_ || finished()) return;
  bool grew = false;
  if (panesInActiveTab > 0) grew |= complete(WorkspaceLesson::agent);
  if (panesInActiveTab > 1) grew |= complete(WorkspaceLesson::pane);
  if (panesInActiveTab > 1 && zoomed) grew |= complete(WorkspaceLesson::zoom);
  if (grew) changed();
}

void WorkspaceLearning::commandSearchOpened() {
  if (!active_ || next() != WorkspaceLesson::commands) return;
  complete(WorkspaceLesson::commands);
  changed();
}

void WorkspaceLearning::changed() {
  ++revision_;
  json::array names;
  for (WorkspaceLesson l : completed_) names.emplace_back(kLessonNames[static_cast<int>(l)]);
  json::object o;
  o["active"] = active_;
  o["dismissed"] = dismissed_;
  o["completed"] = std::move(names);
  if (store_) {
    saving_
        .run([store = store_, text = json::serialize(o)]() -> Future<void> {
          try {
            auto writing = store->write(kQuickStartKey, text);
            co_await writing;
          } catch (const std::exception&) {
          }
        })
        .ignore();
  }
  notifyListeners();
}

void WorkspaceLearning::dispose() {
  disposed_ = true;
  lifetime_.end();
  ChangeNotifier::dispose();
}

}  // namespace corvane
