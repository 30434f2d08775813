#include "app/settings/config_store.h"

#include "app/core/text_units.h"


#include <cctype>

namespace corvane {

namespace {

struct Authority {
  std::string scheme;
  std::string host;
  std::optional<std::string> port;
};

// Splits an address into its scheme, host and explicit port. Anything it
// cannot make out stays empty.
Authority splitAddress(std::string_view url) {
  Authority out;
  size_t colon = url.find(':');
  bool hasScheme = colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]));
  for (size_t i = 0; hasScheme && i < colon; ++i) {
    char c = url[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') hasScheme = false;
  }
  if (hasScheme) {
    out.scheme = toLowerAscii(url.substr(0, colon));
    url.remove_prefix(colon + 1);
  }
  if (url.substr(0, 2) != "//") return out;
  url.remove_prefix(2);
  std::string_view authority = url.substr(0, url.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    size_t hostEnd = close == std::string_view::npos ? authority.size() : close + 1;
    out.host = std::string(authority.substr(0, hostEnd));
    if (hostEnd < authority.size() && authority[hostEnd] == ':') portText = authority.substr(hostEnd + 1);
  } else {
    size_t c = authority.find(':');
    out.host = toLowerAscii(authority.substr(0, c));
    if (c != std::string_view::npos) portText = authority.substr(c + 1);
  }
  bool digits = !portText.empty();
  for (char c : portText) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) {
    size_t first = portText.find_first_not_of('0');
    out.port = first == std::string_view::npos ? "0" : std::string(portText.substr(first));
  }
  return out;
}

}  // namespace


std::string AppConfig::wsBaseUrl() const {
  Authority a = splitAddress(apiBaseUrl);
  std::string out = std::string(a.scheme == "https" ? "wss" : "ws") + "://" + a.host;
  if (a.port) out += ":" + *a.port;
  if (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

ConfigStore::ConfigStore(LocalKeyValueStore& store) : store_(store) {}

ConfigStore::~ConfigStore() = default;

Future<AppConfig> ConfigStore::load() {
  // Not resumed once this object is gone.
  auto reading = store_.read(kApiBaseUrlKey);
  std::optional<std::string> api = co_await lifetime_.guard(std::move(reading));
  reading = store_.read(kOmbrixEnvironmentKey);
  std::optional<std::string> env = co_await lifetime_.guard(std::move(reading));
  reading = store_.read(kSkippedDesktopUpdateVersionKey);
  std::optional<std::string> skipped = co_await lifetime_.guard(std::move(reading));
  apiBaseUrl_ = api ? *api : std::string(kBuiltInApiBaseUrl);
  ombrixEnv_ = env && *env == "stag" ? "stag" : "prod";
  skipped_ = std::nullopt;
  if (skipped) {
    std::string trimmed(trimWhiteSpace(*skipped));
    if (!trimmed.empty()) skipped_ = trimmed;
  }
  co_return config();
}

AppConfig ConfigStore::config() const {
  AppConfig c;
  if (apiBaseUrl_) c.apiBaseUrl = *apiBaseUrl_;
  if (ombrixEnv_) c.ombrixEnv = *ombrixEnv_;
  return c;
}

Future<void> ConfigStore::saveSkippedDesktopUpdateVersion(std::string version) {
  std::string trimmed(trimWhiteSpace(version));
  if (trimmed.empty()) {
    skipped_ = std::nullopt;
    return store_.deleteKey(kSkippedDesktopUpdateVersionKey);
  }
  skipped_ = trimmed;
  return store_.write(kSkippedDesktopUpdateVersionKey, trimmed);
}

}  // namespace corvane
