// The pane layout store's part that the state core needs: the shared state
// document it hands on, and this computer's machine id as the saved layout
// knows it ("local_machine_id"). Tabs and panes are the workspace family's.
//
//   PaneLayoutStore layout(CorvaneFileStore::shared());
//   std::optional<std::string> id = co_await layout.loadLocalMachineId();
#pragma once

#include <optional>
#include <string>

#include "app/core/corvane_file_store.h"

namespace corvane {

inline constexpr char kLocalMachineIdKey[] = "local_machine_id";

class PaneLayoutStore {
 public:
  // `document` must outlive the store.
  explicit PaneLayoutStore(LocalKeyValueStore& document) : document_(document) {}
  LocalKeyValueStore& document() { return document_; }
  // None when missing, empty or unreadable.
  Future<std::optional<std::string>> loadLocalMachineId();
  // Failures are ignored.
  Future<void> saveLocalMachineId(std::string id);

 private:
  LocalKeyValueStore& document_;
};

}  // namespace corvane
