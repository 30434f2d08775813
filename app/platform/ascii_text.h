// Small ASCII text helpers for protocol and tool output, shared by every
// library above the platform layer.
//
//   std::string_view line = trimAscii("  ok\r\n");   // "ok"
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Space, tab, line feed, carriage return, form feed, vertical tab.
bool isAsciiSpace(char c);
// `s` without leading and trailing ASCII white space (a view into `s`).
std::string_view trimAscii(std::string_view s);
// True when every character is 0-9 or a-f (an empty text is true).
bool isLowerHex(std::string_view s);
// Two lower-case hex digits per byte.
std::string toLowerHex(std::string_view bytes);

}  // namespace corvane
