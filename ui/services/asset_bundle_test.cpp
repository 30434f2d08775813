#include "ui/services/asset_bundle.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace corvane::ui {
namespace {

TEST(AssetBundle, AcceptsOnlyPlainKeysInsideTheAssetsFolder) {
  struct Case {
    const char* key;
    bool plain;
  } cases[] = {
      {"assets/octicons/git-merge.svg", true},
      {"assets/a", true},
      {"assets", false},
      {"assets/", false},
      {"assets//a", false},
      {"assets/./a", false},
      {"assets/../secret", false},
      {"assets/a/..", false},
      {"/assets/a", false},
      {"assets\\..\\a", false},
      {"assets/c:/a", false},
      {"other/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAssetKey(c.key), c.plain) << c.key;
}

TEST(AssetBundle, ReadsFilesUnderItsFolder) {
  const auto root = std::filesystem::temp_directory_path() / ("asset-bundle-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "assets" / "icons");
  std::ofstream(root / "assets" / "icons" / "a.svg", std::ios::binary) << "<svg/>";
  std::ofstream(root / "outside.txt") << "secret";
  FileAssetBundle bundle(root.string());

  EXPECT_EQ(bundle.loadString("assets/icons/a.svg"), "<svg/>");
  EXPECT_THROW(bundle.load("assets/icons/missing.svg"), AssetError);
  EXPECT_THROW(bundle.load("assets/icons"), AssetError);
  EXPECT_THROW(bundle.load("assets/../outside.txt"), AssetError);

  AssetBundle::setRoot(&bundle);
  EXPECT_EQ(AssetBundle::root().loadString("assets/icons/a.svg"), "<svg/>");
  AssetBundle::setRoot(nullptr);
  EXPECT_NE(&AssetBundle::root(), &bundle);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace corvane::ui
