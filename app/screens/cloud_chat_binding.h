// The requests of cloud agents' chat panes, bound to the agents state.
//
//   CloudChatHost host = cloudChatHostOf(agents);
//   make<PaneGrid>({.workspace = &workspace, .cloudChat = &host});
#pragma once

#include "app/terminal/pane/cloud_chat_pane.h"

namespace corvane {

class AgentsState;

// Reads, sends, renames, the pending question's choices and the desk dial,
// through `agents`, which must outlive the host.
CloudChatHost cloudChatHostOf(AgentsState& agents);

}  // namespace corvane
