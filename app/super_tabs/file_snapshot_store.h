// One text document (in practice a JSON snapshot with its own `version`
// member) kept whole in a file of its own and rewritten through a temporary
// file and one rename. For data too large or too often rewritten for the
// per-user state document. Failures are silent: snapshots can be rebuilt.
//
//   FileSnapshotStore stats("corvane-stats");        // <state folder>/corvane-stats.json
//   std::optional<std::string> text = co_await stats.read();
//   co_await stats.write(json);                       // never fails
#pragma once

#include <optional>
#include <string>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/future.h"

namespace corvane {

struct FileSnapshotOptions {
  // Default: the per-user state folder.
  std::optional<std::string> directory;
  // Gives the folder private mode before each write.
  bool isPrivate = false;
  StoreSeams seams;
};

class FileSnapshotStore {
 public:
  using Options = FileSnapshotOptions;

  // Touches no file. Without a folder, throws HomeDirError when there is no
  // home folder.
  explicit FileSnapshotStore(std::string name, Options options = Options());

  const std::string& name() const { return name_; }
  const std::string& directory() const { return directory_; }
  bool isPrivate() const { return private_; }
  // The folder, "/", the name and ".json".
  std::string file() const;

  // The whole text; none when the file is missing or cannot be read.
  Future<std::optional<std::string>> read();
  // Replaces the file whole with `text`. Never fails: on failure the old
  // file stays as it was.
  Future<void> write(std::string text);
  // Deletes the file; a missing file or a file-system failure is ignored.
  Future<void> clear();

 private:
  std::string name_;
  std::string directory_;
  bool private_;
  StoreSeams seams_;
};

}  // namespace corvane
