// The picture tests' common steps: where a picture is kept (the folder in
// CORVANE_SHOT_DIR, else the temporary folder) and painting one there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tools/gallery/gallery.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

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

// Pumps the mounted scene, paints it as `name`, expects no failure and no
// diagnostics, then unmounts it.
inline void expectCleanPicture(ui::ViewTester& tester, ui::Size size, const std::string& name) {
  tester.pump();
  EXPECT_FALSE(paintPicture(tester, size, name));
  EXPECT_TRUE(tester.diagnostics().empty());
  EXPECT_TRUE(tester.buildFailures().empty());
  tester.mount(ui::make<ui::SizedBox>({}));
  tester.pump();
}

}  // namespace corvane::screens_test
