#include "app/terminal/pane/super_pane.h"

namespace corvane {

const std::string& SuperPane::title() const {
  static const std::string kNoLead = "Product Manager";
  return a_.title ? *a_.title : kNoLead;
}

std::optional<std::string> SuperPane::titleFor(const std::string& machineId, const std::string& agentId) const {
  if (a_.titles) {
    auto it = a_.titles->find({machineId, agentId});
    if (it != a_.titles->end()) return it->second;
  }
  if (!a_.agentId.empty() && machineId == a_.machineId && agentId == a_.agentId) return title();
  return std::nullopt;
}

std::optional<std::string> SuperPane::failureFor(const std::string& machineId, const std::string& agentId) const {
  if (!a_.failures) return std::nullopt;
  auto it = a_.failures->find({machineId, agentId});
  return it == a_.failures->end() ? std::nullopt : std::optional<std::string>(it->second);
}

bool SuperPane::updateShouldNotify(const InheritedView& old) const {
  const Args& o = static_cast<const SuperPane&>(old).a_;
  return o.machineId != a_.machineId || o.agentId != a_.agentId || o.title != a_.title || o.titles != a_.titles ||
         o.failures != a_.failures || o.onResume != a_.onResume;
}

}  // namespace corvane
