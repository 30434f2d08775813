#include "app/super_tabs/super_tab_command.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "app/core/secure_random.h"

namespace corvane {

namespace json = boost::json;

namespace {

std::string hexDigits(const unsigned char* bytes, size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
  }
  return out;
}

std::string sha256Hex(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return hexDigits(digest.data(), digest.size());
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool endsMention(char c) {
  return isSpace(c) || c == '.' || c == ',' || c == '!' || c == '?' || c == ';' || c == ':';
}

}  // namespace

std::string superTabOperationId() {
  std::array<unsigned char, 16> bytes{};
  fillSecureRandom(bytes);
  return hexDigits(bytes.data(), bytes.size());
}

std::string superTabMessageId(std::string_view accountId, std::string_view operationId, std::string_view tabId) {
  json::array input{json::string(tabId), json::string("person:" + std::string(accountId)), json::string(operationId)};
  return sha256Hex(json::serialize(input)).substr(0, 24);
}

std::string superTabBuddyChatOperationId(std::string_view projectId, std::string_view accountId,
                                        std::string_view generation) {
  json::array input{"buddy-chat", json::string(projectId), json::string(accountId), json::string(generation)};
  return sha256Hex(json::serialize(input)).substr(0, 32);
}

const std::vector<std::string_view>& superTabCommandTypes() {
  static const std::vector<std::string_view> kTypes = {
      "agent.add",          "agent.remove",         "agent.rename",       "agent.start",
      "buddy.chat",         "buddy.create",         "buddy.engine",       "buddy.model",
      "buddy.remove",       "buddy.sessionEnd",     "conversation.agent", "conversation.archive",
      "conversation.create", "conversation.rename", "decision.answer",    "delivery.resolve",
      "instructions.save",  "invite.create",        "invite.revoke",      "lead.start",
      "lead.switch",        "localModels.set",      "localModels.status", "machine.access",
      "machine.contribute", "machine.pause",        "machine.projects",   "machine.remove",
      "member.remove",      "member.timeZone",      "member.username",    "message.delete",
      "message.edit",       "message.react",        "message.send",       "note.remove",
      "project.canChat",    "project.delete",       "project.rename",     "project.repository",
      "project.sharing",    "swarm.delete",         "tab.rename",         "work.check",
      "work.priority"};
  return kTypes;
}

bool superTabKnownCommand(std::string_view type) {
  const auto& types = superTabCommandTypes();
  return std::binary_search(types.begin(), types.end(), type);
}

std::string superTabCommandRefusal(const SuperTabFailure& failure, const json::object& command) {
  const json::value* type = command.if_contains("type");
  if (!type || *type != "message.send" || failure.code() != "VALIDATION_ERROR") return failure.message();
  const json::value* newSession = command.if_contains("newSession");
  if (!newSession || !newSession->is_bool() || !newSession->get_bool()) return "The server couldn't take this message.";
  const std::string& m = failure.message();
  if (m.find("Unrecognized key") != std::string::npos && m.find("newSession") != std::string::npos) {
    return "New sessions aren't available yet; send without it?";
  }
  return "The server couldn't take this message.";
}

bool superTabContainsMention(std::string_view text, std::string_view label) {
  if (label.empty()) return false;
  for (size_t at = text.find(label); at != std::string_view::npos; at = text.find(label, at + 1)) {
    bool startsWell = at == 0 || isSpace(text[at - 1]);
    size_t end = at + label.size();
    bool endsWell = end == text.size() || endsMention(text[end]);
    if (startsWell && endsWell) return true;
  }
  return false;
}

std::string superTabTrimmed(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string superTabExcerpt(std::string_view text) {
  std::string trimmed = superTabTrimmed(text);
  std::string flat;
  bool space = false;
  for (char c : trimmed) {
    if (isSpace(c)) {
      space = true;
      continue;
    }
    if (space) flat += ' ';
    space = false;
    flat += c;
  }
  // Characters are code points: count the bytes that begin one.
  auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  size_t characters = static_cast<size_t>(std::count_if(flat.begin(), flat.end(), isLead));
  if (characters <= 80) return flat;
  size_t kept = 0;
  size_t cut = 0;
  for (; cut < flat.size(); ++cut) {
    if (isLead(flat[cut]) && kept++ == 79) break;
  }
  return flat.substr(0, cut) + "…";
}

std::string superTabUtcText(WallTime at) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03dZ", static_cast<int>(((ms % 1000) + 1000) % 1000));
  return std::string(buf) + frac;
}

}  // namespace corvane
