// The pieces every Swarm command is made of: the operation id that names
// one action across all its posts, the message id the service derives
// for a message send, the refusal text shown for a failure, and the small
// text rules of composers (mention test, excerpt, confirmation time).
//
//   std::string op = superTabOperationId();                  // 32 lower-case hex digits
//   std::string id = superTabMessageId("p1", op, "t1");      // what the service will call the message
#pragma once

#include <boost/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "app/super_tabs/super_tab_transport.h"
#include "ui/foundation/clock.h"

namespace corvane {

// 16 secure random bytes as 32 lower-case hexadecimal digits.
std::string superTabOperationId();

// The first 24 hex digits of SHA-256 over the compact JSON array
// ["<tab>","person:<account>","<operation id>"].
std::string superTabMessageId(std::string_view accountId, std::string_view operationId, std::string_view tabId);

// The operation id of a buddy chat request, derived from the request so
// that a repeated request is one action: the message id rule over
// ("buddy-chat", project, account, generation), widened to 32 digits.
std::string superTabBuddyChatOperationId(std::string_view projectId, std::string_view accountId,
                                        std::string_view generation);

// The command types the service takes, sorted; `member.timeZone` is the
// time-zone report's.
const std::vector<std::string_view>& superTabCommandTypes();
bool superTabKnownCommand(std::string_view type);

// The text a command failure is shown with.
std::string superTabCommandRefusal(const SuperTabFailure& failure, const boost::json::object& command);

// `label` stands in `text` at the start or after white space, followed by
// the end, white space or one of . , ! ? ; : (case-sensitive). Plain
// string search: no label changes what is matched.
bool superTabContainsMention(std::string_view text, std::string_view label);

// The text trimmed, white-space runs made one space, and cut to 79
// characters and "…" when longer than 80.
std::string superTabExcerpt(std::string_view text);

// UTC ISO 8601 with milliseconds ("2026-01-15T12:00:00.000Z").
std::string superTabUtcText(WallTime at);

// `text` without leading and trailing white space.
std::string superTabTrimmed(std::string_view text);

}  // namespace corvane
