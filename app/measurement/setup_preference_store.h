// The signed-out choice of sharing set-up measurement, kept in one file
// (`setup-sharing.json`) that holds exactly one of three texts.
//
//   SetupPreferenceStore store(folder + "/setup-sharing.json");
//   std::optional<std::string> text = co_await store.read("product_setup_sharing");
//   co_await store.write("product_setup_sharing", "false");
#pragma once

#include <optional>
#include <string>

#include "app/platform/failure.h"
#include "app/platform/file_system.h"
#include "ui/foundation/future.h"

namespace corvane {

inline constexpr char kSetupSharingOn[] = "true";
inline constexpr char kSetupSharingOff[] = "false";
inline constexpr char kSetupSharingOptOutPending[] = R"({"enabled":false,"accountOptOutPending":true})";

class SetupPreferenceFormatError : public Failure {
 public:
  SetupPreferenceFormatError() : Failure("Invalid setup sharing preference") {}
};

class SetupPreferenceStore {
 public:
  explicit SetupPreferenceStore(std::string path, FileSystem& fs = LocalFileSystem::instance());

  // The text without surrounding white space; none when there is no file.
  // Fails with FileSystemError for any other problem. The key is not used.
  Future<std::optional<std::string>> read(const std::string& key);
  // Writes one of the three texts whole (temporary file, one rename),
  // creating the folder; fails with SetupPreferenceFormatError for any other
  // text, leaving the file untouched.
  Future<void> write(const std::string& key, const std::string& text);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  FileSystem& fs_;
};

}  // namespace corvane
