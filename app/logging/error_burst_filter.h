// Folds storms of one error into one line every 30 s. Errors count as the
// same when their first lines (cut to 200 characters) match; the next copy
// written after the window carries how many were dropped in between.
//
//   ErrorBurstFilter filter(clock);
//   if (auto text = filter.admit(body)) write(*text);
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/foundation/clock.h"

namespace corvane {

class ErrorBurstFilter {
 public:
  static constexpr size_t kMaxSignatures = 256;
  static constexpr size_t kSignatureLength = 200;

  explicit ErrorBurstFilter(const Clock& clock, Duration window = std::chrono::seconds(30))
      : window_(window), clock_(clock) {}

  // The text to write, or none when the same error was written less than the
  // window ago. A written copy that follows dropped ones ends with
  // "  [+N identical since the last copy]".
  std::optional<std::string> admit(std::string_view body);

 private:
  struct Seen {
    MonoTime at;
    int suppressed = 0;
  };

  Duration window_;
  const Clock& clock_;
  std::map<std::string, Seen, std::less<>> seen_;
};

}  // namespace corvane
