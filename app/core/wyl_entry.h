// A packaged agent environment ("wyl") as a machine's daemon lists it, and
// one progress report of its install or update. Both readers take the
// daemon's values as untrusted: malformed entries are dropped, long texts cut.
//
//   std::vector<WylEntry> entries = json_rules::listOf(reply["wyl"], 10000, WylEntry::fromJson);
//   auto progress = WylInstallProgress::fromJson(event.payload);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

namespace corvane {

// One example of what a store entry does.
struct StoreExample {
  std::string prompt{};
  std::optional<std::string> image{};  // https addresses with a host only
  std::optional<std::string> video{};
  std::optional<std::string> caption{};

  // None unless `json` is an object with a prompt that is not blank and
  // has at most 600 characters.
  static std::optional<StoreExample> fromJson(const boost::json::value& json);
  bool operator==(const StoreExample&) const = default;
};

struct WylEntry {
  std::string id{};  // owner/name
  std::string name{};
  std::string engine{};  // empty for a viewer
  std::vector<std::string> engines{};
  std::optional<std::string> description{};
  std::optional<std::string> category{};
  bool installed = false;
  bool viewer = false;
  std::optional<std::string> viewerUse{};
  int tier = 0;
  std::string kind = "agent";  // or "viewer"
  std::optional<std::string> author{};
  std::optional<std::string> repo{};
  std::optional<std::string> homepage{};
  std::optional<std::string> upstream{};
  std::optional<std::string> license{};
  std::optional<std::string> tagline{};
  std::vector<std::string> screenshots{};
  std::vector<StoreExample> examples{};
  bool linked = false;
  std::optional<std::string> installedCommit{};
  std::optional<std::string> availableCommit{};
  bool updateAvailable = false;
  // Installing it needs the user's explicit trust.
  bool unverified = false;

  static std::optional<WylEntry> fromJson(const boost::json::value& json);
  // `engines`, or else `engine` alone.
  std::vector<std::string> supportedEngines() const;
  bool operator==(const WylEntry&) const = default;
};

struct WylInstallProgress {
  std::string id{};
  std::string phase{};
  std::optional<std::string> detail{};
  std::optional<std::string> error{};  // an error code
  std::optional<std::string> line{};   // the latest output line

  static std::optional<WylInstallProgress> fromJson(const boost::json::value& json);
  bool operator==(const WylInstallProgress&) const = default;
};

}  // namespace corvane
