#include "app/auth/auth_session.h"

#include <charconv>

namespace corvane {

AuthSession::AuthSession(LocalKeyValueStore& document, std::shared_ptr<SecureStore> secure, const Clock& clock)
    : document_(document), secure_(std::move(secure)), clock_(clock) {}

Future<std::optional<std::string>> AuthSession::readToken(std::string key) {
  auto secureRead = secure_->read(key);
  std::optional<std::string> value = co_await secureRead;
  if (value) co_return value;
  auto documentRead = document_.read(key);
  value = co_await documentRead;
  if (!value) co_return std::nullopt;
  auto moved = secure_->write(key, *value);
  co_await moved;
  auto removed = document_.deleteKey(key);
  co_await removed;
  co_return value;
}

Future<std::optional<std::string>> AuthSession::accessToken() { return readToken(kAuthAccessTokenKey); }
Future<std::optional<std::string>> AuthSession::refreshToken() { return readToken(kAuthRefreshTokenKey); }
Future<std::optional<std::string>> AuthSession::ssoClientId() { return document_.read(kAuthSsoClientIdKey); }

Future<std::string> AuthSession::ombrixEnv() {
  auto read = document_.read(kAuthEnvironmentKey);
  std::optional<std::string> value = co_await read;
  co_return value.value_or("prod");
}

Future<std::optional<WallTime>> AuthSession::accessTokenExpiresAt() {
  auto read = document_.read(kAuthExpiresAtKey);
  std::optional<std::string> text = co_await read;
  if (!text || text->empty()) co_return std::nullopt;
  int64_t ms = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), ms);
  if (ec != std::errc() || end != text->data() + text->size()) co_return std::nullopt;
  co_return WallTime(std::chrono::milliseconds(ms));
}

Future<void> AuthSession::storeExpiry(std::optional<int64_t> expiresIn) {
  if (expiresIn && *expiresIn > 0) {
    auto at = clock_.wallNow() + std::chrono::seconds(*expiresIn);
    auto ms = std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return document_.write(kAuthExpiresAtKey, std::to_string(ms));
  }
  return document_.deleteKey(kAuthExpiresAtKey);
}

Future<void> AuthSession::saveLogin(std::string environment, std::optional<int64_t> expiresIn, std::string refreshToken,
                                    std::string ssoClientId, std::string accessToken) {
  auto access = secure_->write(kAuthAccessTokenKey, std::move(accessToken));
  co_await access;
  auto refresh = refreshToken.empty() ? secure_->remove(kAuthRefreshTokenKey)
                                      : secure_->write(kAuthRefreshTokenKey, std::move(refreshToken));
  co_await refresh;
  auto env = document_.write(kAuthEnvironmentKey, std::move(environment));
  co_await env;
  auto client = ssoClientId.empty() ? document_.deleteKey(kAuthSsoClientIdKey)
                                    : document_.write(kAuthSsoClientIdKey, std::move(ssoClientId));
  co_await client;
  auto expiry = storeExpiry(expiresIn);
  co_await expiry;
}

Future<void> AuthSession::saveRefresh(std::string environment, std::optional<int64_t> expiresIn,
                                      std::string refreshToken, std::string accessToken) {
  auto access = secure_->write(kAuthAccessTokenKey, std::move(accessToken));
  co_await access;
  if (!refreshToken.empty()) {
    auto refresh = secure_->write(kAuthRefreshTokenKey, std::move(refreshToken));
    co_await refresh;
  }
  auto env = document_.write(kAuthEnvironmentKey, std::move(environment));
  co_await env;
  auto expiry = storeExpiry(expiresIn);
  co_await expiry;
}

Future<void> AuthSession::clear() {
  auto access = secure_->remove(kAuthAccessTokenKey);
  co_await access;
  auto refresh = secure_->remove(kAuthRefreshTokenKey);
  co_await refresh;
  for (const char* key : {kAuthEnvironmentKey, kAuthExpiresAtKey, kAuthSsoClientIdKey}) {
    auto removed = document_.deleteKey(key);
    co_await removed;
  }
}

}  // namespace corvane
