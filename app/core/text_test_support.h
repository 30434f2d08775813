// Text fixtures shared by the core library's tests.
#pragma once

#include <string>

namespace corvane::testing {

// One code point outside the basic plane: two UTF-16 units, four bytes.
inline const std::string kFace = "\xF0\x9F\x98\x80";

}  // namespace corvane::testing
