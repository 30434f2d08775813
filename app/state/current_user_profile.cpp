#include "app/state/current_user_profile.h"

#include "app/platform/ascii_text.h"

namespace corvane {

namespace {

std::optional<std::string> trimmedText(const boost::json::object& o, const char* key) {
  const boost::json::value* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  std::string_view t = trimAscii(std::string_view(v->as_string()));
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

CurrentUserProfile CurrentUserProfile::fromMe(const boost::json::value& data) {
  const boost::json::object* reply = data.if_object();
  const boost::json::value* user = reply ? reply->if_contains("user") : nullptr;
  if (!user || !user->is_object()) throw ProfileFormatError("missing user profile");
  const boost::json::object& u = user->as_object();
  std::optional<std::string> email = trimmedText(u, "email");
  if (!email) throw ProfileFormatError("missing user email");
  CurrentUserProfile p;
  p.email = *email;
  p.name = trimmedText(u, "name");
  p.avatarUrl = trimmedText(*reply, "avatarUrl");
  if (const boost::json::value* id = u.if_contains("id"); id && id->is_string()) p.id = std::string(id->as_string());
  return p;
}

}  // namespace corvane
