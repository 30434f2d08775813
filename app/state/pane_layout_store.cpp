#include "app/state/pane_layout_store.h"

namespace corvane {

Future<std::optional<std::string>> PaneLayoutStore::loadLocalMachineId() {
  try {
    auto pending = document_.read(kLocalMachineIdKey);
    std::optional<std::string> id = co_await pending;
    if (!id || id->empty()) co_return std::nullopt;
    co_return id;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

Future<void> PaneLayoutStore::saveLocalMachineId(std::string id) {
  try {
    auto pending = document_.write(kLocalMachineIdKey, std::move(id));
    co_await pending;
  } catch (const std::exception&) {
  }
}

}  // namespace corvane
