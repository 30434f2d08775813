// The signed-in user's recent task prompts (newest first, at most 20),
// kept under "task_box_recent_v1" with the user they belong to.
//
//   TaskHistory history(CorvaneFileStore::shared());
//   co_await history.add("fix the build", userId);
//   for (const std::string& p : history.recentFor(userId)) ...
//
// A slow first load never replaces prompts added meanwhile; writes keep
// call order. Loop thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

inline constexpr char kTaskHistoryKey[] = "task_box_recent_v1";
inline constexpr std::size_t kTaskHistoryLength = 20;
inline constexpr std::size_t kMaxTaskPromptLength = 2000;

class TaskHistory {
 public:
  // Reads nothing; `store` must outlive this object.
  explicit TaskHistory(LocalKeyValueStore& store) : store_(store) {}

  Future<void> load();
  // Nothing without an owner or for a prompt that is blank or longer than
  // 2000 characters once trimmed; another owner starts a new history.
  Future<void> add(std::string prompt, std::optional<std::string> owner);
  // The prompts when `owner` is the stored one, else none.
  std::vector<std::string> recentFor(const std::optional<std::string>& owner) const;

 private:
  Future<void> read();

  LocalKeyValueStore& store_;
  std::optional<std::string> owner_;
  std::vector<std::string> prompts_;
  std::optional<Future<void>> loadTask_;
  std::optional<Future<void>> saveChain_;
  uint64_t generation_ = 0;
  Lifetime lifetime_;
};

}  // namespace corvane
