// Opens the keymap file in the user's editor, creating it first when it is
// missing; a failure becomes a transient message where the caller's screen
// has a message area.
//
//   openKeyboardConfig(*this).ignore();   // from a State under the keymap scope
#pragma once

#include <functional>
#include <string>

#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

// Opens a file:// address with the desktop's default handler; false when
// nothing handled it.
using KeymapFileOpener = std::function<Future<bool>(const std::string& fileUrl)>;
// The desktop's opener (xdg-open, the address passed as one argument).
KeymapFileOpener systemFileOpener();

// The file:// address of an absolute path, with reserved bytes escaped.
std::string fileUrlOf(const std::string& path);

// Reads the keymap of the scope above the caller's context; does nothing
// without one or without a store. Work after a wait stops when the caller
// goes away.
Future<void> openKeyboardConfig(ui::State& caller, KeymapFileOpener opener = {});

}  // namespace corvane
