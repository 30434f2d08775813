// The configuration kept in the per-user state document: the service's API
// address, the service environment and the update version the user skipped.
//
//   ConfigStore configStore(CorvaneFileStore::shared());
//   AppConfig config = co_await configStore.load();   // failures reach the caller
//   connect(config.wsBaseUrl());
//   co_await configStore.saveSkippedDesktopUpdateVersion("1.4.2");
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

#ifndef CORVANE_API_BASE_URL
// A setting of the build: the service's public HTTP API, without a path.
#define CORVANE_API_BASE_URL "https://api.corvane.invalid"
#endif

inline constexpr char kBuiltInApiBaseUrl[] = CORVANE_API_BASE_URL;

#ifndef CORVANE_WEB_HOST
// A setting of the build: the service's web host (the phone pair link and
// the phone app's download page).
#define CORVANE_WEB_HOST "corvane.invalid"
#endif
inline constexpr char kServiceWebHost[] = CORVANE_WEB_HOST;
inline constexpr char kLocalServiceUrl[] = "http://127.0.0.1:18473";
inline constexpr char kApiBaseUrlKey[] = "app_api_base_url";
inline constexpr char kOmbrixEnvironmentKey[] = "app_ombrix_environment";
inline constexpr char kSkippedDesktopUpdateVersionKey[] = "skipped_desktop_update_version";

struct AppConfig {
  std::string apiBaseUrl = kBuiltInApiBaseUrl;
  // `prod` or `stag`.
  std::string ombrixEnv = "prod";
  std::string localServiceUrl = kLocalServiceUrl;

  // The WebSocket base of the API address: `wss` for `https`, else `ws`; the
  // same host; the port only when the API address names one; no path, query
  // or fragment, and no trailing "/".
  std::string wsBaseUrl() const;
  bool operator==(const AppConfig&) const = default;
};

class ConfigStore {
 public:
  // `store` must outlive this object.
  explicit ConfigStore(LocalKeyValueStore& store);
  ~ConfigStore();
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  // Reads the three keys one after another and returns config(). Failures of
  // the state store are not caught.
  Future<AppConfig> load();
  // From the loaded values, or the defaults before loading.
  AppConfig config() const;
  // Trimmed; none when no version is skipped.
  const std::optional<std::string>& skippedDesktopUpdateVersion() const { return skipped_; }
  // Trims `version` (blank means none), keeps it in memory at once and then
  // writes it, or deletes the key for none. A failure reaches the caller.
  Future<void> saveSkippedDesktopUpdateVersion(std::string version);

 private:
  LocalKeyValueStore& store_;
  std::optional<std::string> apiBaseUrl_;
  std::optional<std::string> ombrixEnv_;
  std::optional<std::string> skipped_;
  Lifetime lifetime_;
};

}  // namespace corvane
