// The picture tests' common steps: where a picture is kept (the folder in
// CORVANE_SHOT_DIR, else the temporary folder) and painting one there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/gallery/gallery.h"
#include "ui/testing/view_tester.h"

namespace corvane::screens_test {

inline std::string pictureDir() {
  const char* kept = std::getenv("CORVANE_SHOT_DIR");
  return kept ? kept : std::filesystem::temp_directory_path().string();
}

// Paints the tester's scene as `name` in the picture folder; true when it
// failed.
inline bool paintPicture(ui::ViewTester& tester, ui::Size size, const std::string& name) {
  return gallery::paintScenePng(tester, size, pictureDir() + "/" + name);
}

}  // namespace corvane::screens_test
