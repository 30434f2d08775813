#include "app/core/windows_path.h"

namespace corvane {

std::string joinWindowsPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '\\') out += '\\';
  out += b;
  return out;
}

}  // namespace corvane
