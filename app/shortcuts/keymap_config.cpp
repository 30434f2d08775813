#include "app/shortcuts/keymap_config.h"

#include <boost/json.hpp>

#include "app/shortcuts/keymap_format_error.h"

namespace corvane {
namespace {

namespace json = boost::json;

bool isJsoncSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Calls `visit(i)` for every byte outside JSON strings; `visit` returns how
// many bytes it consumed (0 leaves the byte to the string tracking).
template <class Visit>
void scanOutsideStrings(std::string& s, Visit visit) {
  bool inString = false;
  for (std::size_t i = 0; i < s.size();) {
    if (inString) {
      if (s[i] == '\\') i += 2;
      else if (s[i++] == '"') inString = false;
      continue;
    }
    if (std::size_t used = visit(i)) {
      i += used;
      continue;
    }
    if (s[i++] == '"') inString = true;
  }
}

std::string plainText(const json::value& v) {
  if (v.is_string()) return std::string(v.get_string());
  return json::serialize(v);
}

const std::set<std::string>& retiredCommands() {
  static const std::set<std::string> ids = {"picker.preview", "navigation.quick_open", "team.open"};
  return ids;
}

bool isNumberOne(const json::value& v) {
  if (v.is_int64()) return v.get_int64() == 1;
  if (v.is_uint64()) return v.get_uint64() == 1;
  if (v.is_double()) return v.get_double() == 1.0;
  return false;
}

bool isRegexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Trims, joins "+" with the white space around it, splits at white space.
std::vector<std::string> strokeTexts(std::string_view keys) {
  std::string joined;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    char c = keys[i];
    if (c == '+') {
      while (!joined.empty() && isRegexSpace(joined.back())) joined.pop_back();
      joined += '+';
      while (i + 1 < keys.size() && isRegexSpace(keys[i + 1])) ++i;
    } else {
      joined += c;
    }
  }
  std::vector<std::string> parts;
  std::string cur;
  for (char c : joined) {
    if (isRegexSpace(c)) {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

std::string entryText(std::size_t i) { return "bindings[" + std::to_string(i) + "]"; }

}  // namespace

std::string cleanJsonc(std::string_view text) {
  std::string s(text);
  scanOutsideStrings(s, [&](std::size_t i) -> std::size_t {
    if (s[i] != '/' || i + 1 >= s.size()) return 0;
    if (s[i + 1] == '/') {
      std::size_t j = i;
      while (j < s.size() && s[j] != '\n' && s[j] != '\r') s[j++] = ' ';
      return j - i;
    }
    if (s[i + 1] == '*') {
      std::size_t close = s.find("*/", i + 2);
      if (close == std::string::npos) throw KeymapFormatError("Unterminated block comment", std::string(text), i);
      for (std::size_t j = i; j < close + 2; ++j)
        if (s[j] != '\n' && s[j] != '\r') s[j] = ' ';
      return close + 2 - i;
    }
    return 0;
  });
  char before = 0;  // the nearest character before that is not white space
  scanOutsideStrings(s, [&](std::size_t i) -> std::size_t {
    char c = s[i];
    if (c == ',') {
      std::size_t j = i + 1;
      while (j < s.size() && isJsoncSpace(s[j])) ++j;
      bool closes = j < s.size() && (s[j] == ']' || s[j] == '}');
      bool afterValue = before != 0 && before != '[' && before != '{' && before != ',' && before != ':';
      if (closes && afterValue) {
        s[i] = ' ';
        return 1;
      }
    }
    if (!isJsoncSpace(c)) before = c;
    if (c == '"') {
      // The string's last character is its closing quote.
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != '"') j += s[j] == '\\' ? 2 : 1;
      before = '"';
      return std::min(j + 1, s.size()) - i;
    }
    return 0;
  });
  return s;
}

KeymapConfig KeymapConfig::parse(std::string_view text, const std::set<std::string>& commandIds) {
  std::string cleaned = cleanJsonc(text);
  if (std::all_of(cleaned.begin(), cleaned.end(), isJsoncSpace)) return {};
  json::stream_parser parser;
  boost::system::error_code ec;
  std::size_t used = parser.write_some(cleaned.data(), cleaned.size(), ec);
  if (!ec) parser.finish(ec);
  if (ec) throw KeymapFormatError(ec.message(), std::string(text), used);
  json::value root = parser.release();
  if (!root.is_object()) throw KeymapFormatError("Keyboard config must be an object");
  const json::object& top = root.get_object();
  for (const auto& kv : top)
    if (kv.key() != "version" && kv.key() != "bindings" && kv.key() != "$schema")
      throw KeymapFormatError("Unknown keyboard config property");
  if (auto* v = top.if_contains("version"); v && !v->is_null() && !isNumberOne(*v))
    throw KeymapFormatError("Unsupported keyboard config version");
  KeymapConfig config;
  const json::value* list = top.if_contains("bindings");
  if (!list || list->is_null()) return config;
  if (!list->is_array() || list->get_array().size() > kKeymapBindingLimit)
    throw KeymapFormatError("bindings must be an array of at most 512 entries");
  std::set<std::string> seen;
  const json::array& entries = list->get_array();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const json::object* e = entries[i].if_object();
    bool shaped = e && e->if_contains("keys") && e->at("keys").is_string() && e->if_contains("command");
    if (shaped)
      for (const auto& kv : *e)
        if (kv.key() != "keys" && kv.key() != "command" && kv.key() != "when") shaped = false;
    if (!shaped) throw KeymapFormatError(entryText(i) + " needs keys, command, and an optional when");
    const json::value& command = e->at("command");
    if (command.is_string()) {
      std::string id(command.get_string());
      if (retiredCommands().count(id) && !commandIds.count(id)) continue;
    }
    if (!command.is_null() && (!command.is_string() || !commandIds.count(std::string(command.get_string()))))
      throw KeymapFormatError("Unknown command in " + entryText(i) + ": " + plainText(command));
    const json::value* when = e->if_contains("when");
    std::optional<KeymapContext> context = KeymapContext::workspace;
    if (when && !when->is_null())
      context = when->is_string() ? keymapContextNamed(std::string_view(when->get_string())) : std::nullopt;
    if (!context) throw KeymapFormatError("Unknown context in " + entryText(i) + ": " + plainText(*when));
    std::vector<KeyStroke> strokes;
    for (const std::string& part : strokeTexts(std::string_view(e->at("keys").get_string())))
      strokes.push_back(KeyStroke::parse(part));
    if (strokes.empty() || strokes.size() > 4) throw KeymapFormatError("Use one to four keys in a sequence");
    std::string joined = strokesText(strokes);
    std::string duplicateKey = std::string(keymapContextName(*context)) + ":" + joined;
    if (!seen.insert(duplicateKey).second) {
      std::string rawWhen = when && !when->is_null() ? plainText(*when) : "workspace";
      throw KeymapFormatError("Duplicate binding: " + joined + " in " + rawWhen);
    }
    std::optional<std::string> id;
    if (command.is_string()) id = std::string(command.get_string());
    config.bindings.emplace_back(std::move(strokes), std::move(id), *context, true, false);
  }
  return config;
}

std::string keymapFileSource(const std::vector<KeyBinding>& bindings, const std::set<std::string>& commandIds) {
  std::string out =
      "// Corvane keyboard overrides. Defaults are inherited.\n"
      "// Save this file to apply changes. Invalid edits keep the last working keys.\n"
      "// A null command unbinds a key or a sequence prefix.\n"
      "// \"when\" can be \"workspace\" (default), \"terminal\", \"picker\", or \"project\".\n"
      "// Workspace bindings are inherited by the other contexts.\n"
      "{\n"
      "  \"version\": 1,\n"
      "  \"bindings\": [\n";
  if (bindings.empty()) {
    out +=
        "    // Example: move New Tab from Command-T to Command-O.\n"
        "    // { \"keys\": \"cmd+t\", \"command\": null },\n"
        "    // { \"keys\": \"cmd+o\", \"command\": \"swarm.new\" },\n";
  }
  for (const KeyBinding& b : bindings) {
    out += "    { \"keys\": " + json::serialize(json::value(b.text()));
    out += ", \"command\": " + (b.command() ? json::serialize(json::value(*b.command())) : std::string("null"));
    if (b.context() != KeymapContext::workspace)
      out += ", \"when\": " + json::serialize(json::value(std::string(keymapContextName(b.context()))));
    out += " },\n";
  }
  out +=
      "  ],\n"
      "}\n"
      "\n"
      "// Available command names:\n";
  for (const std::string& id : commandIds) out += "//   " + id + "\n";
  return out;
}

}  // namespace corvane
