#include "app/shortcuts/open_keyboard_config.h"

#include "app/shortcuts/keymap_format_error.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/terminal/terminal_link_opener.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text.h"

namespace corvane {

KeymapFileOpener systemFileOpener() {
  return [](const std::string& url) { return launchExternal(url); };
}

std::string fileUrlOf(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                 c == '_' || c == '.' || c == '~';
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

namespace {

void showFailure(ui::State& caller, const std::string& why) {
  if (!caller.mounted()) return;
  if (auto* m = ui::SnackBarMessenger::maybeOf(caller.context()))
    m->showSnackBar({.content = ui::text("Couldn’t open keyboard config. " + why)});
}

}  // namespace

Future<void> openKeyboardConfig(ui::State& caller, KeymapFileOpener opener) {
  AppKeymap* keymap = KeymapTheme::of(caller.context(), false);
  if (!keymap || !keymap->store()) co_return;
  if (!opener) opener = systemFileOpener();
  std::string failure;
  try {
    Future<std::string> ensured = keymap->store()->ensureFile();
    std::string path = co_await caller.lifetime().guard(std::move(ensured));
    Future<bool> opened = opener(fileUrlOf(path));
    if (co_await caller.lifetime().guard(std::move(opened))) co_return;
    failure = "No editor is associated with .jsonc files. Open " + path + " in your editor.";
  } catch (const KeymapFormatError& e) {
    failure = e.message();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  showFailure(caller, failure);
}

}  // namespace corvane
