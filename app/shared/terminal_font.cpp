#include "app/shared/terminal_font.h"

namespace corvane {
namespace {
TerminalFontSource* installed = nullptr;
}

TerminalFontSource& terminalFontSource() {
  static FixedTerminalFontSource standIn;
  return installed ? *installed : standIn;
}

void setTerminalFontSource(TerminalFontSource* source) { installed = source; }

}  // namespace corvane
