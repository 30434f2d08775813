// Desktop notices of an open Swarm: a new mention, new messages in a chat
// followed on all messages, a thread reply and a due reminder. Each maker
// binds the application's notice poster and gives the function the Swarm
// client calls with the Swarm id first.
//
//   auto mention = superTabMentionNotice(post);
//   mention(tabId, m);   // "<lead> tagged you", id "corvane-mention:<id>"
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/super_tabs/super_tab_conversation.h"
#include "app/super_tabs/super_tab_mentions.h"
#include "app/super_tabs/super_tab_reminders.h"
#include "app/super_tabs/super_tab_reply_notices.h"

namespace corvane {

struct SuperTabNotice {
  enum class Target { chat, mention, messageLink };
  std::string title;
  std::string body;
  // Notices of one id show one after another.
  std::string id;
  Target target = Target::chat;
  std::string swarmId;
  std::string conversationId;  // chat target
  std::string mentionId;       // mention target
  std::string link;            // message link
};

using SuperTabPostNotice = std::function<void(const SuperTabNotice&)>;

// "corvane://swarm/<swarm>/<conversation>/<message>".
std::string superTabMessageLink(const std::string& swarmId, const std::string& conversationId,
                                const std::string& messageId);

std::function<void(const std::string& swarmId, const SuperTabReminder&)> superTabReminderNotice(
    SuperTabPostNotice post);
std::function<void(const std::string& swarmId, const SuperTabReplyRow&)> superTabReplyNotice(SuperTabPostNotice post);
// `newest` is the sequence of the chat's newest main-chat message.
std::function<void(const std::string& swarmId, const SuperTabConversation&, int64_t newest)> superTabChatNotice(
    SuperTabPostNotice post);
std::function<void(const std::string& swarmId, const SuperTabMention&)> superTabMentionNotice(
    SuperTabPostNotice post);

}  // namespace corvane
