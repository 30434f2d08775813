// A task conversation shown with the messages of its step conversations
// merged in, oldest first. The merge is kept while its inputs are the very
// same lists (the controller replaces a list whenever it changes).
//
//   SuperTabStepsMerge merge;
//   auto shown = merge.of(taskMessages, {{"step1", step1Messages}});
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/super_tabs/super_tab_message.h"

namespace corvane {

using SuperTabMessageList = std::shared_ptr<const std::vector<SuperTabMessage>>;
// Step conversation id and its messages, in the task's step order.
using SuperTabStepMessages = std::vector<std::pair<std::string, SuperTabMessageList>>;

// The messages, then every step's; sorted by creation time (none counts as
// 1970) and then id only when there are steps.
std::vector<SuperTabMessage> superTabMergeSteps(const std::vector<SuperTabMessage>& messages,
                                                const SuperTabStepMessages& steps);

class SuperTabStepsMerge {
 public:
  SuperTabMessageList of(const SuperTabMessageList& messages, const SuperTabStepMessages& steps);

 private:
  SuperTabMessageList messages_;
  SuperTabStepMessages steps_;
  SuperTabMessageList result_ = std::make_shared<const std::vector<SuperTabMessage>>();
};

}  // namespace corvane
