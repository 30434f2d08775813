// The handoff a replacement agent gets as its first message when an agent's
// engine changes: the handoff file the daemon prepares in the project folder
// and the prompt that points at it, the history text built from the old
// session's recent turns when the daemon has no handoff files, and the
// sentences and hints of that exchange. Lengths are UTF-16 code units.
//
//   std::string file = agentHandoffFile("my agent/1", "c1");   // ".corvane/handoff/my_agent_1-c1.md"
//   auto [accepted, prompt] = acceptAgentHandoffReply(reply, oldId, changeId, cwd, "Claude Code");
//   std::optional<std::string> text = agentSwitchHandoff("claude", recentReply);
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <utility>

namespace corvane {

inline constexpr std::size_t kHandoffPromptMax = 2000;
inline constexpr std::size_t kHandoffBaseNameMax = 80;

// The engines that take a handoff (the test is made on the target engine).
bool supportsAgentHandoff(const std::string& engine);

// The agent id with every character outside [A-Za-z0-9_-] made "_", cut to
// 80, "agent" when empty; then "-" and the change id.
std::string agentHandoffBaseName(const std::string& agentId, const std::string& changeId);
// ".corvane/handoff/" + base name + ".md", relative to the project folder.
std::string agentHandoffFile(const std::string& agentId, const std::string& changeId);
std::string agentHandoffFilePrompt(const std::string& previousName, const std::string& file, bool gitRepo);

struct HandoffAcceptance {
  bool accepted = false;
  std::optional<std::string> prompt = {};  // none: nothing to hand off
};
// Accepted only when the reply names the expected file (or no file) for
// this agent and folder, and the prompt stays within 2000.
HandoffAcceptance acceptAgentHandoffReply(const boost::json::object& reply, const std::string& agentId,
                                          const std::string& changeId, const std::string& cwd,
                                          const std::string& previousName);

// The self-contained history text of an `agent_recent` reply, at most 2000;
// none when it holds neither a request nor an answer.
std::optional<std::string> agentSwitchHandoff(const std::string& from, const boost::json::object& recent);

std::string agentHandoffHeldMessage(const std::optional<std::string>& error, const std::optional<std::string>& hold,
                                    const std::string& previousName);
std::string agentSwitchNoHistoryHint(const std::string& previous, const std::string& next);
std::string agentSwitchHandoffFailedHint(const std::string& previous, const std::string& next);

}  // namespace corvane
