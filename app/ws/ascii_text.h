// Small ASCII text helpers shared by the record, pipe and discovery code.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Without leading and trailing white space.
std::string trimAscii(std::string_view s);
// True when every character is 0-9 or a-f (an empty text is true).
bool isLowerHex(std::string_view s);
// Two lower-case hex digits per byte.
std::string toLowerHex(std::string_view bytes);

}  // namespace corvane
