#include "tools/gallery/gallery.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace corvane::gallery {
namespace {

TEST(Gallery, EveryShotPaintsAnImageWithoutOverflow) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("corvane-gallery-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<GalleryShot> shots = renderGallery(dir.string());
  EXPECT_EQ(shots.size(), galleryEntries().size() * 2 * 5);
  for (const GalleryShot& s : shots) {
    EXPECT_FALSE(s.blank()) << s.name();
    EXPECT_FALSE(s.imageBlank) << s.name();
    EXPECT_TRUE(std::filesystem::file_size(s.png) > 0) << s.name();
    for (auto& d : s.overflow) ADD_FAILURE() << s.name() << ": " << d.renderObject << " " << d.message;
    for (auto& f : s.buildFailures) ADD_FAILURE() << s.name() << ": " << f;
  }
  std::filesystem::remove_all(dir);
}

TEST(Gallery, OpenedMenusAndDialogsAreInTheScene) {
  auto entries = galleryEntries();
  for (const char* name : {"select-field-open", "dropdown-open", "dialog"}) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.name == name; });
    ASSERT_NE(it, entries.end());
    GalleryShot closed = renderShot({.name = it->name, .size = it->size, .build = it->build}, true, GalleryState::normal);
    GalleryShot open = renderShot(*it, true, GalleryState::normal);
    EXPECT_GT(open.ops.size(), closed.ops.size()) << name;
  }
}

}  // namespace
}  // namespace corvane::gallery

// fontconfig keeps a cache of the fonts it matched for the life of the
// process; the leak checker would report it as lost.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
