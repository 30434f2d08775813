#include "app/core/local_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/core/text_pattern.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

namespace json = boost::json;

std::optional<double> modelNumber(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->to_number<double>();
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return d;
}

// A text, or none for absent and null; another type fails the read.
std::optional<std::string> modelText(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw LocalModelReadError(std::string("Model field ") + key + " is not a text");
  return std::string(v->as_string());
}

bool exactlyTrue(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_bool() && v->as_bool();
}

std::string trimmedText(std::string_view s) { return std::string(trimWhiteSpace(s)); }

std::string upperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

bool modelOneOf(const std::string& v, std::initializer_list<const char*> known) {
  return std::any_of(known.begin(), known.end(), [&](const char* k) { return v == k; });
}

std::string escapedForPattern(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) out += '\\';
    out += c;
  }
  return out;
}

double bitsPerWeight(const std::optional<std::string>& quant) {
  static const TextPattern kHalf("BF16|FP16|F16");
  static const TextPattern kLevel("(IQ|Q)([0-9])");
  const std::string t = upperAscii(quant.value_or(""));
  if (t.find("MXFP4") != std::string::npos) return 4.25;
  if (kHalf.find(t)) return 16;
  if (auto m = kLevel.find(t)) {
    const double digit = (*m->group(2))[0] - '0';
    return digit + (*m->group(1) == "IQ" ? 0.3 : 0.8);
  }
  return 4.8;
}

std::string roundedAwayText(double v, bool oneDecimal) {
  if (!oneDecimal) return std::to_string(static_cast<int64_t>(std::round(v)));
  const double n = std::round(v * 10) / 10;
  if (n == std::floor(n)) return std::to_string(static_cast<int64_t>(n));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", n);
  return buf;
}

}  // namespace

std::optional<LocalModelOperation> LocalModelOperation::parse(const json::value* value) {
  if (!value || !value->is_object()) return std::nullopt;
  const json::object& o = value->as_object();
  const auto textAt = [&](const char* key) -> std::optional<std::string> {
    const json::value* v = o.if_contains(key);
    if (!v || !v->is_string()) return std::nullopt;
    return std::string(v->as_string());
  };
  std::optional<std::string> id = textAt("id"), modelId = textAt("modelId"), action = textAt("action"),
                             stage = textAt("stage"), phase = textAt("phase");
  if (!id || !modelId || !action || !stage || !phase) return std::nullopt;
  if (!modelOneOf(*action, {"download", "start", "stop"}) ||
      !modelOneOf(*stage, {"checking", "downloading", "updating", "starting", "verifying", "stopping"}) ||
      !modelOneOf(*phase, {"running", "done", "failed"})) {
    return std::nullopt;
  }
  LocalModelOperation op{*id, *modelId, *action, *stage, *phase, modelNumber(o, "progress"), modelText(o, "error")};
  if (op.progress) op.progress = std::min(*op.progress, 1.0);
  return op;
}

std::string LocalModelOperation::label() const {
  if (stage == "downloading") return "Downloading";
  if (stage == "updating") return "Updating engine";
  if (stage == "starting") return "Starting";
  if (stage == "verifying") return "Testing";
  if (stage == "stopping") return "Stopping";
  return "Checking";
}

LocalModel LocalModel::fromJson(const json::object& o) {
  LocalModel m;
  m.id = modelText(o, "id").value_or("");
  m.name = modelText(o, "name").value_or("");
  m.state = modelText(o, "state").value_or("available");
  if (const json::value* v = o.if_contains("servedAs"); v && v->is_array()) {
    for (const json::value& e : v->as_array()) {
      if (e.is_string()) m.servedAs.emplace_back(e.as_string());
    }
  }
  if (const json::value* v = o.if_contains("servedOn"); v && v->is_array()) {
    for (const json::value& e : v->as_array()) {
      const json::value* grid = e.is_object() ? e.as_object().if_contains("grid") : nullptr;
      if (grid && grid->is_string()) m.servedGrids.emplace_back(grid->as_string());
    }
  }
  if (const json::value* v = o.if_contains("app"); v && v->is_string()) {
    std::string t = trimmedText(v->as_string());
    if (!t.empty()) m.app = std::move(t);
  }
  m.quant = modelText(o, "quant");
  m.sizeBytes = modelNumber(o, "sizeBytes");
  m.tokensPerSecond = modelNumber(o, "tokensPerSecond");
  m.requests = modelNumber(o, "requests");
  m.windowSeconds = modelNumber(o, "windowSeconds");
  m.canStart = exactlyTrue(o, "canStart");
  m.canStop = exactlyTrue(o, "canStop");
  m.operation = LocalModelOperation::parse(o.if_contains("operation"));
  m.contextWindow = modelNumber(o, "contextWindow");
  m.estTokS = modelNumber(o, "estTokS");
  m.paramsB = modelNumber(o, "paramsB");
  m.gridAsleep = exactlyTrue(o, "gridAsleep");
  return m;
}

bool LocalModel::servedOn(const std::string& grid) const {
  return std::find(servedGrids.begin(), servedGrids.end(), grid) != servedGrids.end();
}

bool LocalModel::answersTo(const std::string& text) const {
  const std::string t = toLowerAscii(text);
  if (t == toLowerAscii(id) || t == toLowerAscii(name)) return true;
  return std::any_of(servedAs.begin(), servedAs.end(), [&](const std::string& s) { return toLowerAscii(s) == t; });
}

std::optional<std::string> LocalModel::quantization() const {
  if (quant) {
    std::string t = trimmedText(*quant);
    if (!t.empty()) return t;
  }
  static const TextPattern kTag(
      "(?i)(?:^|[^a-z0-9])(IQ[0-9]+[a-z0-9_]*|Q[0-9]+[a-z0-9_]*|MXFP[0-9]+(?:_[a-z0-9]+)*|BF16|FP16|F16)"
      "(?=[^a-z0-9_]|$)");
  if (auto m = kTag.find(id)) return upperAscii(std::string(*m->group(1)));
  return std::nullopt;
}

std::string LocalModel::displayName() const {
  const std::string base = withoutQuant(name);
  const std::optional<std::string> q = quantization();
  if (!q || q->empty()) return base;
  const TextPattern token("(^|[^a-z0-9])" + escapedForPattern(toLowerAscii(*q)) + "([^a-z0-9]|$)");
  if (token.find(toLowerAscii(base))) return base;
  return base + " · " + *q;
}

std::string withoutQuant(const std::string& name) {
  static const TextPattern kSuffix("(?i)[-_.](?:ud[-_])?(?:(?:iq|q|mxfp)[0-9][a-z0-9_]*|bf16|fp16|f16)$");
  if (auto m = kSuffix.find(name); m && m->start(0) > 0) return name.substr(0, static_cast<size_t>(m->start(0)));
  return name;
}

std::optional<double> paramsFromName(const std::string& name) {
  static const TextPattern kParams("(?i)(?:^|[^a-z0-9.])([0-9]+(?:\\.[0-9]+)?)b(?![a-z0-9])");
  auto m = kParams.find(name);
  if (!m) return std::nullopt;
  const std::string_view digits = *m->group(1);
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<std::string> codingNote(const LocalModel& model) {
  std::optional<double> params = model.paramsB;
  if (!params) params = paramsFromName(model.name);
  if (!params && model.sizeBytes && *model.sizeBytes > 0) {
    params = *model.sizeBytes * 8 / bitsPerWeight(model.quantization()) / 1e9;
  }
  const std::string base = withoutQuant(model.name);
  if (params && *params < 7) {
    return base + " may be too small for a coding agent (about " + roundedAwayText(*params, true) +
           "B parameters; a coding agent usually needs 7B or more).";
  }
  std::optional<double> speed = model.tokensPerSecond ? model.tokensPerSecond : model.estTokS;
  if (speed && *speed < 10) {
    return base + " may be too slow on this computer for a coding agent (about " + roundedAwayText(*speed, false) +
           " tok/s; a coding agent usually needs 10 or more).";
  }
  return std::nullopt;
}

std::optional<std::string> modelMarkAsset(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  static const std::pair<const char*, const char*> kFamilies[] = {
      {"qwen", "qwen"},         {"qwq", "qwen"},         {"gemma", "gemma"},        {"deepseek", "deepseek"},
      {"gpt-oss", "openai"},    {"openai", "openai"},    {"codex", "openai"},       {"llama", "meta"},
      {"mistral", "mistral"},   {"mixtral", "mistral"},  {"ministral", "mistral"},  {"codestral", "mistral"},
      {"devstral", "mistral"},  {"phi", "microsoft"},    {"glm", "zai"},            {"zai", "zai"},
      {"kimi", "kimi"},         {"claude", "claude"},    {"anthropic", "claude"},
  };
  static const std::string kWords = [] {
    std::string words;
    for (const auto& family : kFamilies) words += (words.empty() ? "" : "|") + escapedForPattern(family.first);
    return words;
  }();
  static const TextPattern kFamily("(?:^|[^a-z0-9])(" + kWords + ")(?=$|[^a-z])");
  std::string t = toLowerAscii(trimmedText(*name));
  if (size_t slash = t.rfind('/'); slash != std::string::npos) t = t.substr(slash + 1);
  auto m = kFamily.find(t);
  if (!m) return std::nullopt;
  for (const auto& [word, logo] : kFamilies) {
    if (*m->group(1) == word) return std::string("assets/model-icons/") + logo + ".png";
  }
  return std::nullopt;
}

}  // namespace corvane
