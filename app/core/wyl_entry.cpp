#include "app/core/wyl_entry.h"

#include <algorithm>
#include <cmath>

#include "app/core/json_rules.h"
#include "app/core/text_pattern.h"
#include "app/core/text_units.h"
#include "app/core/uri_text.h"

namespace corvane {

namespace {

namespace json = boost::json;
using json_rules::field;

// A string not empty once trimmed: trimmed and cut to `max`.
std::optional<std::string> shortText(const json::value& v, std::size_t max) {
  if (!v.is_string()) return std::nullopt;
  std::string_view t = trimWhiteSpace(std::string_view(v.as_string()));
  if (t.empty()) return std::nullopt;
  return std::string(cutUtf16(t, max));
}

std::optional<std::string> webAddressWithHost(const json::value& v, bool httpAllowed) {
  if (!v.is_string()) return std::nullopt;
  std::string_view t = trimWhiteSpace(std::string_view(v.as_string()));
  if (t.empty() || t.size() > 2048) return std::nullopt;
  auto uri = parseAbsoluteUri(t);
  if (!uri || !uri->hasAuthority || uri->host.empty()) return std::nullopt;
  const std::string scheme = toLowerAscii(uri->scheme);
  if (scheme != "https" && !(httpAllowed && scheme == "http")) return std::nullopt;
  return std::string(t);
}

std::optional<std::string> commit(const json::value& v) {
  static const TextPattern kCommit("[0-9a-fA-F]{40}");
  if (!v.is_string() || !kCommit.matches(v.as_string())) return std::nullopt;
  return std::string(v.as_string());
}

std::optional<std::string> validId(const json::value& v) {
  static const TextPattern kId("[a-z0-9][a-z0-9-]{0,63}/[a-z0-9][a-z0-9-]{0,63}");
  if (!v.is_string() || v.as_string().size() > 129 || !kId.matches(v.as_string())) return std::nullopt;
  return std::string(v.as_string());
}

std::optional<std::string> engineText(const json::value& v) {
  if (!v.is_string()) return std::nullopt;
  const std::size_t n = utf16Length(v.as_string());
  if (n < 1 || n > 64) return std::nullopt;
  return std::string(v.as_string());
}

std::optional<std::string> cleanedText(const json::value& v, std::size_t max) {
  if (!v.is_string()) return std::nullopt;
  std::string replaced = replaceControlChars(std::string_view(v.as_string()));
  std::string_view t = trimWhiteSpace(replaced);
  if (t.empty()) return std::nullopt;
  return std::string(cutUtf16(t, max));
}

}  // namespace

std::optional<StoreExample> StoreExample::fromJson(const json::value& v) {
  const json::value& prompt = field(v, "prompt");
  if (!v.is_object() || !prompt.is_string()) return std::nullopt;
  std::string_view p = trimWhiteSpace(std::string_view(prompt.as_string()));
  if (p.empty() || utf16Length(prompt.as_string()) > 600) return std::nullopt;
  StoreExample e;
  e.prompt = std::string(p);
  e.image = webAddressWithHost(field(v, "image"), false);
  e.video = webAddressWithHost(field(v, "video"), false);
  e.caption = shortText(field(v, "caption"), 120);
  return e;
}

std::optional<WylEntry> WylEntry::fromJson(const json::value& v) {
  if (!v.is_object()) return std::nullopt;
  WylEntry w;
  w.kind = field(v, "kind").is_string() && field(v, "kind").as_string() == "viewer" ? "viewer" : "agent";
  auto id = validId(field(v, "id"));
  if (!id) return std::nullopt;
  w.id = *id;
  if (w.kind == "agent") {
    auto engine = engineText(field(v, "engine"));
    if (!engine) return std::nullopt;
    w.engine = *engine;
  }
  w.name = shortText(field(v, "name"), 40).value_or(w.id.substr(w.id.find('/') + 1));
  if (const json::array* list = field(v, "engines").if_array()) {
    for (const json::value& e : *list) {
      auto engine = engineText(e);
      if (engine && engine->find('/') == std::string::npos &&
          std::find(w.engines.begin(), w.engines.end(), *engine) == w.engines.end()) {
        w.engines.push_back(*engine);
      }
    }
  }
  w.description = shortText(field(v, "description"), 300);
  w.category = shortText(field(v, "category"), 24);
  w.installed = json_rules::isTrue(field(v, "installed"));
  w.viewer = json_rules::isTrue(field(v, "viewer"));
  w.viewerUse = validId(field(v, "viewerUse"));
  if (auto tier = json_rules::finiteNumber(field(v, "tier")); tier && *tier >= 0 && *tier <= 9) {
    w.tier = static_cast<int>(std::trunc(*tier));
  }
  w.author = shortText(field(v, "author"), 80);
  w.repo = webAddressWithHost(field(v, "repo"), true);
  w.homepage = webAddressWithHost(field(v, "homepage"), true);
  w.upstream = webAddressWithHost(field(v, "upstream"), true);
  w.license = shortText(field(v, "license"), 40);
  w.tagline = shortText(field(v, "tagline"), 80);
  if (const json::array* shots = field(v, "screenshots").if_array()) {
    for (const json::value& s : *shots) {
      if (w.screenshots.size() == 8) break;
      if (auto address = webAddressWithHost(s, true)) w.screenshots.push_back(*address);
    }
  }
  if (const json::array* examples = field(v, "examples").if_array()) {
    for (const json::value& e : *examples) {
      if (w.examples.size() == 8) break;
      if (auto example = StoreExample::fromJson(e)) w.examples.push_back(*example);
    }
  }
  w.linked = json_rules::isTrue(field(v, "linked"));
  w.installedCommit = commit(field(v, "installedCommit"));
  w.availableCommit = commit(field(v, "availableCommit"));
  w.updateAvailable = json_rules::isTrue(field(v, "updateAvailable"));
  const json::value& verified = field(v, "verified");
  w.unverified = verified.is_bool() && !verified.as_bool();
  return w;
}

std::vector<std::string> WylEntry::supportedEngines() const {
  return engines.empty() ? std::vector<std::string>{engine} : engines;
}

std::optional<WylInstallProgress> WylInstallProgress::fromJson(const json::value& v) {
  auto id = json_rules::nonEmptyString(field(v, "id"));
  auto phase = json_rules::nonEmptyString(field(v, "phase"));
  if (!v.is_object() || !id || !phase) return std::nullopt;
  static const TextPattern kErrorCode("[A-Z][A-Z0-9_]{1,40}");
  WylInstallProgress p{.id = *id, .phase = *phase};
  p.detail = cleanedText(field(v, "detail"), 500);
  p.line = cleanedText(field(v, "line"), 200);
  if (const json::value& e = field(v, "error"); e.is_string() && kErrorCode.matches(e.as_string())) {
    p.error = std::string(e.as_string());
  }
  return p;
}

}  // namespace corvane
