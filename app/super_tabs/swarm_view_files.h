// The saved-view store: each `super_tab.view.<account>.<tab>` key is a file
// of its own, `view.<b64url account>.<b64url tab>.json` in the
// `swarm-views` folder, written whole through a temporary file; every
// other key lives in a small key-value document in the same folder.
// Leftover temporary files are removed on first use.
//
//   SwarmViewFiles files(stateFolder + "/swarm-views", seams);
//   co_await files.write("super_tab.view.p1.t1", viewJson);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/corvane_file_store.h"

namespace corvane {

// Base64url (RFC 4648 URL- and filename-safe alphabet) without padding.
std::string superTabBase64Url(std::string_view bytes);

class SwarmViewFiles final : public LocalKeyValueStore {
 public:
  static constexpr std::string_view kViewPrefix = "super_tab.view.";

  // `mainStore`, when given, is the per-user store whose older saved views
  // move into the folder on first use.
  explicit SwarmViewFiles(std::string folder, StoreSeams seams = StoreSeams(), CorvaneFileStore* mainStore = nullptr);

  Future<std::optional<std::string>> read(std::string key) override;
  Future<void> write(std::string key, std::string value) override;
  Future<void> deleteKey(std::string key) override;
  // Removes every file of `accountId`'s views, temporary ones included.
  Future<void> sweepAccount(std::string accountId);

  const std::string& folder() const { return folder_; }
  // The file name of a view key (without the folder).
  static std::string fileNameOf(std::string_view viewKey);

 private:
  // The one move-out every operation waits for.
  Future<void> movedOut();
  Future<void> runMoveOut();
  Future<void> moveFrom(CorvaneFileStore& source, bool fromMain);
  void removeTemporaryFiles();
  Future<std::optional<std::string>> readFile(std::string key);
  Future<void> writeFile(std::string key, std::string value);
  std::string snapshotNameOf(std::string_view viewKey) const;

  std::string folder_;
  StoreSeams seams_;
  CorvaneFileStore small_;
  CorvaneFileStore* main_;
  std::optional<Future<void>> moveOut_;
};

}  // namespace corvane
