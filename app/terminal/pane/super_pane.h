// The pane facts a Swarm workspace supplies to the panes it hosts: its lead
// agent, titles and failures per agent, and the retry and resume actions.
//
//   if (const SuperPane* s = SuperPane::maybeOf(context))
//     title = s->titleFor(machineId, agentId).value_or(name);
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/widgets/framework.h"

namespace corvane {

class SuperPane final : public ui::InheritedView {
 public:
  using AgentKey = std::pair<std::string, std::string>;  // (machine id, agent id)
  struct Args {
    std::string machineId{}, agentId{};  // the lead agent; "" without one
    std::optional<std::string> title{};  // none: "Product Manager"
    std::shared_ptr<const std::map<AgentKey, std::string>> titles{};
    std::shared_ptr<const std::map<AgentKey, std::string>> failures{};
    std::function<void()> onRetry{};
    // Identified by this pointer; none when the user may not write to the Swarm.
    std::shared_ptr<const std::function<void(const std::string&, const std::string&)>> onResume{};
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit SuperPane(Args a) : InheritedView(a.child, a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  const std::string& title() const;
  // The agent's entry of `titles`; else the lead's title for the lead agent; else none.
  std::optional<std::string> titleFor(const std::string& machineId, const std::string& agentId) const;
  std::optional<std::string> failureFor(const std::string& machineId, const std::string& agentId) const;
  // A change of onRetry alone does not rebuild dependants.
  bool updateShouldNotify(const InheritedView& old) const override;
  static const SuperPane* maybeOf(ui::BuildContext& context) { return context.dependOn<SuperPane>(); }

 private:
  Args a_;
};

}  // namespace corvane
