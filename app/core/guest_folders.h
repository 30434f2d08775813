// The folders a machine's owner shares with guests, as the machine's daemon
// answers "guest_folders".
//
//   std::optional<GuestFolders> g = GuestFolders::fromJson(reply);
//   if (g) for (const GuestFolder& f : g->folders) show(f.path, f.write);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json.hpp>

namespace corvane {

struct GuestFolder {
  std::string path;    // absolute, in the machine's own style
  bool write = false;  // guests may edit; else view only
  bool operator==(const GuestFolder&) const = default;
};

struct GuestFolders {
  std::vector<GuestFolder> folders;  // in the answer's order

  // None when "folders" is neither missing, null nor a list; entries that
  // are not objects with an absolute text "path" are skipped, and "write"
  // counts only when it is exactly true.
  static std::optional<GuestFolders> fromJson(const boost::json::object& reply);
  bool operator==(const GuestFolders&) const = default;
};

// "/…", or a drive letter, a colon and a slash or backslash.
bool isAbsoluteGuestPath(std::string_view path);

}  // namespace corvane
