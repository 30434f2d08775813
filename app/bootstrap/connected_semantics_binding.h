// The application binding's accessibility guard: every semantics update
// that reaches the engine holds only nodes hanging from a root (directly or
// through overlay re-parenting), names no child the engine was not given,
// and carries nodes that became connected later (or the whole tree after
// accessibility was switched on again) from their last recorded update.
//
// The application's binding (corvane_widgets_binding.h) derives from it:
//
//   class CorvaneWidgetsBinding final : public ConnectedSemanticsBinding { ... };
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "ui/widgets/view_binding.h"

namespace corvane {

class ConnectedSemanticsBinding : public ui::ViewBinding {
 public:
  void initInstances() override;
  std::unique_ptr<ui::SemanticsUpdateBuilder> createSemanticsUpdateBuilder() override;

  // What the binding keeps per node: its custom actions and how to write it
  // given the ids that may be named as children.
  struct NodeRecord {
    std::set<int32_t> actions;
    std::function<void(ui::SemanticsUpdateBuilder&, const std::set<int32_t>& allowed)> write;
  };
  struct Memory {
    std::map<int32_t, NodeRecord> records;
    std::map<int32_t, std::function<void(ui::SemanticsUpdateBuilder&)>> actionWriters;
    std::set<int32_t> sentIds;
  };
  const Memory& memory() const { return memory_; }

 private:
  void warnDisconnected(int32_t id);
  void resendAfterFrame();
  // Connected and present ids over every render view with a semantics root.
  void collect(std::set<int32_t>& connected, std::set<int32_t>& present);

  bool warned_ = false;
  bool resend_ = false;
  Memory memory_;
};

}  // namespace corvane
