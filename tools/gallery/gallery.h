// The gallery of the shared controls: every control of the theme and
// controls folder, in the light and the dark theme, in the normal,
// hovered, pressed, focused and disabled states, each rendered headless on
// the fake loop with the Qt text shaper, then painted by the Qt backend
// offscreen into a PNG file per shot, with the layout diagnostics of its
// frame.
//
//   for (const GalleryShot& s : renderGallery("build/gallery")) if (s.imageBlank) fail(s.name());
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/painting/recording_canvas.h"
#include "ui/rendering/render_box.h"
#include "ui/testing/view_tester.h"

namespace corvane::gallery {

enum class GalleryState { normal, hovered, pressed, focused, disabled };
const char* stateName(GalleryState s);

struct GalleryEntry {
  std::string name;
  ui::Size size{360, 120};
  // The control; `disabled` drops its actions.
  std::function<ui::ViewPtr(bool disabled)> build;
  // Runs after mounting (opens a menu or a dialog, say).
  std::function<void(ui::ViewTester&)> after{};
};

std::vector<GalleryEntry> galleryEntries();

struct GalleryShot {
  std::string control, theme, state;
  ui::Size size{};
  ui::Color background{};
  std::vector<ui::PaintOp> ops{};
  std::vector<ui::LayoutDiagnostic> overflow{};
  std::vector<std::string> buildFailures{};
  std::string png{};        // the image file, when one was written
  bool imageBlank = false;  // every pixel of the image is the same
  std::string name() const { return control + "-" + theme + "-" + state; }
  // Nothing but the background was drawn.
  bool blank() const;
};

// Every entry in both themes and every state; with `pngDir`, each shot is
// also painted through the Qt backend into <pngDir>/<name>.png.
std::vector<GalleryShot> renderGallery(const std::optional<std::string>& pngDir = std::nullopt);
GalleryShot renderShot(const GalleryEntry& entry, bool dark, GalleryState state,
                       const std::optional<std::string>& pngDir = std::nullopt);

// Paints the tester's current scene through the Qt backend into a PNG at
// `path`; true when every pixel is the same.
bool paintScenePng(ui::ViewTester& t, ui::Size size, const std::string& path);

// What is wrong with a shot, one finding a line: a blank image, an
// overflow, a view that failed to build. Empty when it is clean.
std::string shotProblems(const GalleryShot& shot);

// A text form of a shot's scene: one line per drawing operation.
std::string describeScene(const GalleryShot& shot);

}  // namespace corvane::gallery
