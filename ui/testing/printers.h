// Readable test failure output for geometry values.
#pragma once

#include <cstdio>
#include <ostream>

#include "ui/painting/color.h"
#include "ui/painting/geometry.h"

namespace corvane::ui {

inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "Rect(" << r.left << ", " << r.top << ", w " << r.width() << ", h " << r.height() << ")";
}
inline void PrintTo(const Size& s, std::ostream* os) { *os << "Size(" << s.width << ", " << s.height << ")"; }
inline void PrintTo(const Offset& o, std::ostream* os) { *os << "Offset(" << o.dx << ", " << o.dy << ")"; }
inline void PrintTo(const Color& c, std::ostream* os) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", c.argb);
  *os << buf;
}

}  // namespace corvane::ui
