// The profile kept for the next start under "signed_in_profile_v1", with the
// machine id the tool reported when it was kept. Writes and clears run one
// after another in call order (a clear issued after a write wins) and never
// fail; reads do not wait for them.
//
//   ProfileCache cache(document);
//   cache.write("machine-1", profile).ignore();
//   std::optional<CurrentUserProfile> p = co_await cache.read("machine-1");
#pragma once

#include <optional>
#include <string>

#include "app/core/corvane_file_store.h"
#include "app/state/current_user_profile.h"
#include "ui/foundation/async.h"

namespace corvane {

inline constexpr char kSignedInProfileKey[] = "signed_in_profile_v1";

struct KeptSignIn {
  std::string machineId;
  CurrentUserProfile profile;
};

class ProfileCache {
 public:
  // `document` must outlive the cache.
  explicit ProfileCache(LocalKeyValueStore& document) : document_(document) {}

  // None when absent, unreadable, or lacking a non-empty machineId, id or email.
  Future<std::optional<KeptSignIn>> readKept();
  // The kept profile when it was kept for `machineId`.
  Future<std::optional<CurrentUserProfile>> read(std::string machineId);
  // Queued; a profile without an id is not kept.
  Future<void> write(std::string machineId, CurrentUserProfile profile);
  // Queued.
  Future<void> clear();

 private:
  LocalKeyValueStore& document_;
  SerialQueue queue_;
};

}  // namespace corvane
