// The toolbar's notices, per user: how many machines newly wait for a link
// and how many local models became ready since the user last looked, and
// which models of the model list are new. What the user has seen is kept
// in the per-user state document under "toolbar.notices." and the padded
// base64url of the user key; the first model list a user sees is never new.
//
//   ToolbarNotices notices(&CorvaneFileStore::shared());
//   notices.sync({.catalog = ids, .catalogLoaded = true, .userKey = "account:u1"});
//   badge(notices.newMachineCount());
//
// UI loop only; a late read for an earlier user is dropped.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/async.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

// What the main screen shows now. Lists are sets in the order given.
struct ToolbarFacts {
  std::vector<std::string> catalog{};         // model ids of the local model list
  bool catalogLoaded = false;                 // that list has loaded once
  std::vector<std::string> awaitingLink{};    // machines that wait for a link
  bool machinesSeen = false;                  // the palette shows its machines
  bool modelsVisible = false;                 // the models panel shows
  std::vector<std::string> readyModels{};     // "<machine id>/<operation id>"
  std::string userKey{};
};

class ToolbarNotices final : public ChangeNotifier {
 public:
  // `store` may be null: nothing is read or written. It must outlive this.
  explicit ToolbarNotices(LocalKeyValueStore* store) : store_(store) {}

  static std::string storageKey(const std::string& userKey);

  void sync(const ToolbarFacts& facts);
  int newMachineCount() const { return newMachineCount_; }
  int readyModelCount() const { return readyModelCount_; }
  std::vector<std::string> newModelIds() const { return newModels_; }
  bool loaded() const { return loaded_; }
  void dispose() override;

 private:
  Future<void> load(std::string userKey, int64_t generation);
  void apply();
  void save();

  LocalKeyValueStore* store_;
  std::optional<std::string> userKey_;
  bool loaded_ = false;
  bool disposed_ = false;
  int64_t generation_ = 0;
  ToolbarFacts current_;
  std::vector<std::string> knownMachines_, knownReady_, knownCatalog_;
  bool catalogSeeded_ = false;
  int newMachineCount_ = 0;
  int readyModelCount_ = 0;
  std::vector<std::string> newModels_;
  SerialQueue saving_;
  Lifetime lifetime_;
};

// Clean-up steps that run together (the settings row that clears saved
// Swarms runs it). Nothing registers one yet, so `clear` completes at once.
class BrowserCopies {
 public:
  using Step = std::function<Future<void>()>;
  void add(Step step) { steps_.push_back(std::move(step)); }
  // Starts every step in order without waiting in between, then waits for all.
  Future<void> clear();

 private:
  std::vector<Step> steps_;
};

}  // namespace corvane
