#include "app/super_tabs/file_snapshot_store.h"

#include "app/core/private_files.h"

namespace corvane {

FileSnapshotStore::FileSnapshotStore(std::string name, Options options)
    : name_(std::move(name)),
      directory_(options.directory ? std::move(*options.directory) : CorvaneFileStore::defaultDirectoryPath()),
      private_(options.isPrivate),
      seams_(options.seams) {}

std::string FileSnapshotStore::file() const { return directory_ + "/" + name_ + ".json"; }

Future<std::optional<std::string>> FileSnapshotStore::read() {
  try {
    FileSystem& fs = *seams_.fileSystem;
    std::string path = file();
    if (!fs.exists(path)) return Future<std::optional<std::string>>::ready(std::nullopt);
    return Future<std::optional<std::string>>::ready(fs.readFile(path));
  } catch (...) {
    return Future<std::optional<std::string>>::ready(std::nullopt);
  }
}

Future<void> FileSnapshotStore::write(std::string text) {
  try {
    FileSystem& fs = *seams_.fileSystem;
    fs.createDirectories(directory_);
    if (private_) applyPrivateMode(fs, directory_, 0700);
    // Named per process and moment, private or not, so that two writers never
    // rename each other's half-written file.
    std::string target = file();
    std::string temporary = target + "." + std::to_string(seams_.processId) + "." +
                            std::to_string(uniqueMicrosSinceEpoch(*seams_.clock)) + ".tmp";
    replaceThroughTemporary(fs, temporary, target, text);
  } catch (...) {
    // The previous snapshot stays; snapshots can be rebuilt.
  }
  return readyVoid();
}

Future<void> FileSnapshotStore::clear() {
  try {
    seams_.fileSystem->remove(file());
  } catch (const FileSystemError&) {
    // Nothing to do about it; the next write replaces the file anyway.
  }
  return readyVoid();
}

}  // namespace corvane
