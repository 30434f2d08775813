#include "app/logging/error_burst_filter.h"

#include "app/logging/log_text.h"

namespace corvane {

std::optional<std::string> ErrorBurstFilter::admit(std::string_view body) {
  // Monotonic time: a wall clock set back must not silence errors for hours.
  MonoTime now = clock_.now();
  std::string_view firstLine = body.substr(0, body.find('\n'));
  std::string signature(internal::utf16Prefix(firstLine, kSignatureLength));
  auto it = seen_.find(signature);
  if (it != seen_.end() && now - it->second.at < window_) {
    ++it->second.suppressed;
    return std::nullopt;
  }
  int dropped = it == seen_.end() ? 0 : it->second.suppressed;
  if (seen_.size() >= kMaxSignatures) seen_.clear();
  seen_[signature] = Seen{now, 0};
  std::string text(body);
  if (dropped > 0) text += "  [+" + std::to_string(dropped) + " identical since the last copy]";
  return text;
}

}  // namespace corvane
