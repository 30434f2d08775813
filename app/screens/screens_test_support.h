// A workspace with saved tabs for the screen's view tests, on a view
// tester's loop.
#pragma once

#include <string>

#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"
#include "ui/testing/view_tester.h"

namespace corvane::screens_test {

struct WorkspaceScene {
  explicit WorkspaceScene(ui::Size size = {1200, 800}) : tester(size) {}

  // Restores the layout `swarmsJson` with `activeId` active.
  void restore(const std::string& swarmsJson, const std::string& activeId) {
    document.values[kSwarmLayoutKey] = R"({"version":1,"activeId":")" + activeId + R"(","swarms":)" + swarmsJson + "}";
    rig.restore();
  }
  std::vector<ui::Element*> keysStartingWith(const std::string& prefix) const {
    return tester.where([&](const ui::Element& e) {
      const ui::Key& k = e.view().key();
      return !k.isGlobal() && k.value().rfind("s:" + prefix, 0) == 0;
    });
  }

  ui::ViewTester tester;
  state_test::MemoryStore document;
  workspace_test::WorkspaceRig rig{tester.loop(), document};
  WorkspaceState& workspace = rig.workspace;
};

}  // namespace corvane::screens_test
