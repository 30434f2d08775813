// Files shipped with the program, named by their key under the program's
// folder ("assets/octicons/git-merge.svg"). Keys are plain relative paths
// inside "assets/": no "..", ".", empty or absolute parts.
//
//   std::vector<uint8_t> svg = AssetBundle::root().load(pullRequestIconAsset("Open"));
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::ui {

struct AssetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AssetBundle {
 public:
  virtual ~AssetBundle() = default;
  // Fails with AssetError when the key is not a plain key or nothing is stored under it.
  virtual std::vector<uint8_t> load(const std::string& key) = 0;
  std::string loadString(const std::string& key);

  // The bundle beside the running program, unless a test replaced it.
  static AssetBundle& root();
  // Replaces the root bundle (null: the program's again). Not owned.
  static void setRoot(AssetBundle* bundle);
};

bool isAssetKey(const std::string& key);

// Reads keys as files under `folder`.
class FileAssetBundle final : public AssetBundle {
 public:
  explicit FileAssetBundle(std::string folder) : folder_(std::move(folder)) {}
  std::vector<uint8_t> load(const std::string& key) override;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace corvane::ui
