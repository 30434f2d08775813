#include "app/state/profile_cache.h"

namespace corvane {

namespace json = boost::json;

namespace {

std::optional<std::string> nonEmptyText(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_string() || v->as_string().empty()) return std::nullopt;
  return std::string(v->as_string());
}

// Null or text; false for any other value (a missing member counts as null).
bool nullOrText(const json::object& o, const char* key, std::optional<std::string>& out) {
  const json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = std::string(v->as_string());
  return true;
}

json::value textOrNull(const std::optional<std::string>& t) { return t ? json::value(*t) : json::value(nullptr); }

}  // namespace

Future<std::optional<KeptSignIn>> ProfileCache::readKept() {
  try {
    auto pending = document_.read(kSignedInProfileKey);
    std::optional<std::string> text = co_await pending;
    if (!text) co_return std::nullopt;
    json::value doc = json::parse(*text);
    const json::object* o = doc.if_object();
    if (!o) co_return std::nullopt;
    auto machineId = nonEmptyText(*o, "machineId");
    auto id = nonEmptyText(*o, "id");
    auto email = nonEmptyText(*o, "email");
    if (!machineId || !id || !email) co_return std::nullopt;
    KeptSignIn kept{*machineId, CurrentUserProfile{.id = id, .email = *email}};
    if (!nullOrText(*o, "name", kept.profile.name) || !nullOrText(*o, "avatarUrl", kept.profile.avatarUrl)) {
      co_return std::nullopt;
    }
    co_return kept;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

Future<std::optional<CurrentUserProfile>> ProfileCache::read(std::string machineId) {
  auto pending = readKept();
  std::optional<KeptSignIn> kept = co_await pending;
  if (!kept || kept->machineId != machineId) co_return std::nullopt;
  co_return kept->profile;
}

Future<void> ProfileCache::write(std::string machineId, CurrentUserProfile profile) {
  return queue_.run([this, machineId = std::move(machineId), profile = std::move(profile)]() -> Future<void> {
    if (!profile.id || profile.id->empty()) co_return;
    json::object o;
    o["machineId"] = machineId;
    o["id"] = *profile.id;
    o["email"] = profile.email;
    o["name"] = textOrNull(profile.name);
    o["avatarUrl"] = textOrNull(profile.avatarUrl);
    try {
      auto pending = document_.write(kSignedInProfileKey, json::serialize(o));
      co_await pending;
    } catch (const std::exception&) {
    }
  });
}

Future<void> ProfileCache::clear() {
  return queue_.run([this]() -> Future<void> {
    try {
      auto pending = document_.deleteKey(kSignedInProfileKey);
      co_await pending;
    } catch (const std::exception&) {
    }
  });
}

}  // namespace corvane
