#include "app/core/guest_folders.h"

namespace corvane {

bool isAbsoluteGuestPath(std::string_view path) {
  if (path.starts_with('/')) return true;
  if (path.size() < 3) return false;
  const char drive = path[0];
  const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  return letter && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::optional<GuestFolders> GuestFolders::fromJson(const boost::json::object& reply) {
  GuestFolders out;
  const boost::json::value* listed = reply.if_contains("folders");
  if (!listed || listed->is_null()) return out;
  if (!listed->is_array()) return std::nullopt;
  for (const boost::json::value& item : listed->as_array()) {
    if (!item.is_object()) continue;
    const boost::json::object& entry = item.as_object();
    const boost::json::value* path = entry.if_contains("path");
    if (!path || !path->is_string() || !isAbsoluteGuestPath(path->as_string())) continue;
    const boost::json::value* write = entry.if_contains("write");
    out.folders.push_back(GuestFolder{std::string(path->as_string()), write && write->is_bool() && write->as_bool()});
  }
  return out;
}

}  // namespace corvane
