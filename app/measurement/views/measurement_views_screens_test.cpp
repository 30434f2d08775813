// The measurement views painted by the Qt backend offscreen in both themes:
// nothing overflows or fails to build, and the pictures are not blank. With
// CORVANE_SHOT_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/measurement/views/desktop_dialog_header.h"
#include "app/measurement/views/setup_usage_choice.h"
#include "app/measurement/views/task_feedback.h"
#include "app/shared/app_button.h"
#include "tools/gallery/gallery.h"
#include "ui/widgets/basic.h"

// fontconfig keeps the fonts it matched until the process ends; under
// LeakSanitizer that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace corvane {
namespace {

using namespace ui;

void expectClean(const gallery::GalleryShot& shot) { EXPECT_EQ(gallery::shotProblems(shot), ""); }

// A measurement made on the shot's own loop, on first use.
struct ShotMeasurement {
  ProductMeasurement& get() {
    if (!m) {
      ProductMeasurement::Params p;
      p.context = ProductUsageContext{"1.4.2", "linux", true};
      p.autoSend = false;
      m = std::make_unique<ProductMeasurement>(std::move(p));
    }
    return *m;
  }
  std::unique_ptr<ProductMeasurement> m;
};

TEST(MeasurementScreens, HeaderChoiceAndFeedbackDialogInBothThemes) {
  TempDir dir;
  const char* kept = std::getenv("CORVANE_SHOT_DIR");
  const std::string out = kept ? kept : dir.path();
  ShotMeasurement measurement;
  BuildContext* home = nullptr;
  Completer<json::object> unanswered;
  gallery::GalleryEntry header{"desktop-dialog-header", {560, 120}, [](bool) -> ViewPtr {
                                 return make<SizedBox>(
                                     {.width = 540.0,
                                      .child = make<DesktopDialogHeader>(
                                          {.title = "Connect a machine",
                                           .subtitle = "Pick how this computer reaches it",
                                           .onClose = [] {},
                                           .actions = {make<AppButton>({.label = "Help", .onPressed = [] {}})}})});
                               }};
  gallery::GalleryEntry choice{"setup-usage-choice", {640, 160}, [&measurement](bool) -> ViewPtr {
                                 return make<SizedBox>(
                                     {.width = 600.0, .child = make<SetupUsageChoice>({.measurement = &measurement.get()})});
                               }};
  auto dialog = [&](const char* name, std::optional<json::object> preference) {
    return gallery::GalleryEntry{name,
                                 {760, 620},
                                 [&home](bool) -> ViewPtr {
                                   return make<Builder>({.builder = [&home](BuildContext& c) -> ViewPtr {
                                     home = &c;
                                     return SizedBox::shrink();
                                   }});
                                 },
                                 [&, preference](ViewTester& t) {
                                   showTaskFeedback(
                                       *home,
                                       [&unanswered, preference] {
                                         if (preference) return Future<json::object>::ready(*preference);
                                         return unanswered.future();  // still checking
                                       },
                                       measurement.get(), [](std::string, std::string) { return readyVoid(); })
                                       .ignore();
                                   t.pump();
                                   t.pump();
                                 }};
  };
  auto questions = dialog("task-feedback", json::object{{"enabled", true}});
  auto checking = dialog("task-feedback-checking", std::nullopt);
  for (bool dark : {true, false}) {
    for (const auto* entry : {&header, &choice, &questions, &checking}) {
      expectClean(gallery::renderShot(*entry, dark, gallery::GalleryState::normal, out));
      measurement.m.reset();
    }
  }
}

}  // namespace
}  // namespace corvane
