// The program's start on Qt, in one call from main(): checks that there is
// a display, makes the Qt application, the UI loop on Qt's loop, the
// binding, the window and the platform plug-ins, installs the Qt text
// shaper, input method and clipboard, hands them to `start` on the UI loop
// and runs until the window closes or quit() is asked for.
//
//   int main(int argc, char** argv) {
//     return ui::runQtProgram(argc, argv, [] { return std::make_unique<MyBinding>(); },
//                             [](ui::QtProgram& p) { p.binding().runApp(root); });
//   }
//
// No Qt header is needed to call it. QT_QPA_PLATFORM=offscreen runs it with
// no display (tests).
#pragma once

#include <functional>
#include <memory>

#include "ui/painting/image_codec.h"
#include "ui/services/file_picker.h"
#include "ui/services/url_launcher.h"
#include "ui/services/window_control.h"
#include "ui/widgets/view_binding.h"

namespace corvane::ui {

class QtProgram {
 public:
  virtual ~QtProgram() = default;
  virtual Loop& loop() = 0;
  virtual ViewBinding& binding() = 0;
  virtual WindowControl& windowControl() = 0;
  virtual UrlLauncher& urlLauncher() = 0;
  virtual FilePicker& filePicker() = 0;
  virtual ImageCodec& imageCodec() = 0;
  // Called once, after the first frame is on the screen.
  std::function<void()> onFirstFramePresented;
  // Asked when the user closes the window: true hides the window and the
  // program goes on (closed to the tray); false or none ends it.
  std::function<bool()> onCloseRequested;
  // Any thread: ends the event loop; runQtProgram returns `code`.
  virtual void quit(int code = 0) = 0;
};

// Why no window can be opened here, or empty when one can: the line the
// program prints before it exits with a failure.
std::string missingDisplayReason();

// Returns the exit code: 1 with one line on standard error when there is no
// display, else the event loop's.
int runQtProgram(int argc, char** argv, const std::function<std::unique_ptr<ViewBinding>()>& makeBinding,
                 const std::function<void(QtProgram&)>& start);

}  // namespace corvane::ui
