#include "app/super_tabs/super_tab_steps_merge.h"

#include <algorithm>

#include "app/super_tabs/super_tab_read.h"

namespace corvane {

std::vector<SuperTabMessage> superTabMergeSteps(const std::vector<SuperTabMessage>& messages,
                                                const SuperTabStepMessages& steps) {
  std::vector<SuperTabMessage> out = messages;
  for (const auto& [id, list] : steps) {
    if (list) out.insert(out.end(), list->begin(), list->end());
  }
  if (steps.empty()) return out;
  std::stable_sort(out.begin(), out.end(), [](const SuperTabMessage& a, const SuperTabMessage& b) {
    WallTime at = a.createdAt.value_or(WallTime());
    WallTime bt = b.createdAt.value_or(WallTime());
    if (at != bt) return at < bt;
    return super_tab_read::compareUtf16(a.id, b.id) < 0;
  });
  return out;
}

SuperTabMessageList SuperTabStepsMerge::of(const SuperTabMessageList& messages, const SuperTabStepMessages& steps) {
  bool same = messages_ && messages == messages_ && steps.size() == steps_.size();
  for (size_t i = 0; same && i < steps.size(); ++i) {
    auto kept = std::find_if(steps_.begin(), steps_.end(), [&](const auto& e) { return e.first == steps[i].first; });
    same = kept != steps_.end() && kept->second == steps[i].second;
  }
  if (same) return result_;
  messages_ = messages;
  steps_ = steps;
  static const std::vector<SuperTabMessage> kNone;
  result_ = std::make_shared<const std::vector<SuperTabMessage>>(superTabMergeSteps(messages ? *messages : kNone, steps));
  return result_;
}

}  // namespace corvane
