// Renders every shared control in both themes and five states through the
// Qt backend offscreen and writes one PNG per shot (and the description of
// its scene) into the folder given (default "gallery-out"). Exits 1 when a
// shot is blank, overflows or failed to build.
//
//   corvane-gallery build/gallery
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/gallery/gallery.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path out = argc > 1 ? argv[1] : "gallery-out";
  fs::create_directories(out);
  int bad = 0, shots = 0;
  for (const auto& shot : corvane::gallery::renderGallery(out.string())) {
    ++shots;
    std::ofstream(out / (shot.name() + ".txt")) << corvane::gallery::describeScene(shot);
    std::string problem = shot.blank() || shot.imageBlank ? "blank"
                          : !shot.overflow.empty()       ? "layout overflow"
                          : !shot.buildFailures.empty()  ? "build failure: " + shot.buildFailures.front()
                                                         : "";
    if (!problem.empty()) {
      ++bad;
      std::cerr << shot.name() << ": " << problem << "\n";
    }
  }
  std::cout << shots << " shots written to " << out.string() << ", " << bad << " with problems\n";
  return bad ? 1 : 0;
}
