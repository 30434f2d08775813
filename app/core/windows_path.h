// Windows path rules as pure text functions, for code that builds paths the
// Windows program would use (tested on every platform).
//
//   joinWindowsPath("C:\\Users\\ana", ".corvane")   // "C:\\Users\\ana\\.corvane"
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// `a`, a backslash and `b`; no backslash is added when `a` is empty or
// already ends with one.
std::string joinWindowsPath(std::string_view a, std::string_view b);

}  // namespace corvane
