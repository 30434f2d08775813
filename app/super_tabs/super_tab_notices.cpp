#include "app/super_tabs/super_tab_notices.h"

namespace corvane {

std::string superTabMessageLink(const std::string& swarmId, const std::string& conversationId,
                                const std::string& messageId) {
  return "corvane://swarm/" + swarmId + "/" + conversationId + "/" + messageId;
}

std::function<void(const std::string&, const SuperTabReminder&)> superTabReminderNotice(SuperTabPostNotice post) {
  return [post = std::move(post)](const std::string& swarmId, const SuperTabReminder& r) {
    SuperTabNotice n;
    n.title = r.name ? *r.name : r.conversationTitle;
    n.body = r.text;
    n.id = "corvane-reminder:" + swarmId + ":" + r.key();
    n.target = SuperTabNotice::Target::chat;
    n.swarmId = swarmId;
    n.conversationId = r.conversationId;
    post(n);
  };
}

std::function<void(const std::string&, const SuperTabReplyRow&)> superTabReplyNotice(SuperTabPostNotice post) {
  return [post = std::move(post)](const std::string& swarmId, const SuperTabReplyRow& row) {
    SuperTabNotice n;
    n.title = row.name + " replied in a thread";
    n.body = row.projectName + " · " + row.conversationTitle + ": " + row.text;
    n.id = "corvane-reply:" + swarmId + ":" + row.id;
    n.target = SuperTabNotice::Target::messageLink;
    n.swarmId = swarmId;
    n.link = superTabMessageLink(swarmId, row.conversationId, row.messageId);
    post(n);
  };
}

std::function<void(const std::string&, const SuperTabConversation&, int64_t)> superTabChatNotice(
    SuperTabPostNotice post) {
  return [post = std::move(post)](const std::string& swarmId, const SuperTabConversation& c, int64_t newest) {
    SuperTabNotice n;
    n.title = c.title;
    n.body = "New messages";
    n.id = "corvane-chat:" + swarmId + ":" + c.id + ":" + std::to_string(newest);
    n.target = SuperTabNotice::Target::chat;
    n.swarmId = swarmId;
    n.conversationId = c.id;
    post(n);
  };
}

std::function<void(const std::string&, const SuperTabMention&)> superTabMentionNotice(SuperTabPostNotice post) {
  return [post = std::move(post)](const std::string& swarmId, const SuperTabMention& m) {
    SuperTabNotice n;
    n.title = m.leadName + " tagged you";
    n.body = m.projectName + " · " + m.conversationTitle + ": " + m.text;
    n.id = "corvane-mention:" + m.id;
    n.target = SuperTabNotice::Target::mention;
    n.swarmId = swarmId;
    n.mentionId = m.id;
    post(n);
  };
}

}  // namespace corvane
