#include "app/super_tabs/super_tab_local_time_zone.h"

#include <unicode/ucal.h>
#include <unicode/unistr.h>

#include <vector>

namespace corvane {

namespace {

constexpr int32_t kZoneCapacity = 128;

std::string trimmedZone(std::string text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::optional<std::string> superTabTimeZoneFrom(const SuperTabZoneLookup& lookup) {
  // Owned buffers: freed on every path, a throwing lookup included.
  std::vector<char16_t> buffer(kZoneCapacity, u'\0');
  int32_t status = 0;
  int32_t length = 0;
  try {
    length = lookup(buffer.data(), kZoneCapacity, &status);
  } catch (...) {
    return std::nullopt;
  }
  if (status > 0 || length < 1 || length > kZoneCapacity) return std::nullopt;
  std::string zone;
  icu::UnicodeString(buffer.data(), length).toUTF8String(zone);
  zone = trimmedZone(std::move(zone));
  if (zone.empty()) return std::nullopt;
  return zone;
}

std::optional<std::string> superTabLocalTimeZone() {
  return superTabTimeZoneFrom([](char16_t* buffer, int32_t capacity, int32_t* status) {
    UErrorCode code = U_ZERO_ERROR;
    int32_t length = ucal_getDefaultTimeZone(reinterpret_cast<UChar*>(buffer), capacity, &code);
    *status = int32_t(code);
    return length;
  });
}

}  // namespace corvane
