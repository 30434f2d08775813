// The signed-in account's tokens, their expiry, the service environment and
// the single sign-on client id, kept across restarts: the tokens in secure
// storage, the rest in the per-user state document.
//
//   AuthSession session(CorvaneFileStore::shared(), makePlatformSecureStore());
//   co_await session.saveLogin("prod", 3600, refresh, clientId, access);
//   std::optional<std::string> token = co_await session.accessToken();
//
// UI loop only. A store failure reaches the caller; earlier writes stay.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/auth/secure_store.h"
#include "app/core/corvane_file_store.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

inline constexpr char kAuthAccessTokenKey[] = "auth_access_token";
inline constexpr char kAuthRefreshTokenKey[] = "auth_refresh_token";
inline constexpr char kAuthEnvironmentKey[] = "auth_ombrix_env";
inline constexpr char kAuthExpiresAtKey[] = "auth_access_token_expires_at";
inline constexpr char kAuthSsoClientIdKey[] = "auth_sso_client_id";

class AuthSession {
 public:
  // `document` and `clock` must outlive this object.
  AuthSession(LocalKeyValueStore& document, std::shared_ptr<SecureStore> secure,
              const Clock& clock = SystemClock::instance());

  // Tokens found in the state document are moved to secure storage and
  // removed from the document on the way.
  Future<std::optional<std::string>> accessToken();
  Future<std::optional<std::string>> refreshToken();
  // "prod" when absent.
  Future<std::string> ombrixEnv();
  Future<std::optional<std::string>> ssoClientId();
  // None when absent or not an integer.
  Future<std::optional<WallTime>> accessTokenExpiresAt();

  // A fresh sign-in: an empty refresh token or client id deletes the entry.
  Future<void> saveLogin(std::string environment, std::optional<int64_t> expiresIn, std::string refreshToken,
                         std::string ssoClientId, std::string accessToken);
  // A token refresh: an empty refresh token keeps the stored one.
  Future<void> saveRefresh(std::string environment, std::optional<int64_t> expiresIn, std::string refreshToken,
                           std::string accessToken);
  Future<void> clear();

 private:
  Future<std::optional<std::string>> readToken(std::string key);
  Future<void> storeExpiry(std::optional<int64_t> expiresIn);

  LocalKeyValueStore& document_;
  std::shared_ptr<SecureStore> secure_;
  const Clock& clock_;
};

}  // namespace corvane
