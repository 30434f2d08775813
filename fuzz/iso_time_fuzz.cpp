// ISO date-times on hostile text: no undefined behaviour (UBSan stops the
// run), a zoned instant does not depend on how its separators are written,
// and an accepted year is a year the clock can hold.
#include <chrono>

#include "app/core/iso_time.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::textOf(data, size);
  auto parsed = parseIsoDateTime(text);
  if (!parsed || text.size() < 11) return 0;
  using namespace std::chrono;
  // The clock holds years 1677 to 2262; a zone moves the instant by less
  // than a day.
  auto day = floor<days>(*parsed);
  int year = int(year_month_day(day).year());
  FUZZ_CHECK(year >= 1677 && year <= 2262);
  // "T", "t" and " " are the same separator.
  std::string other(text);
  if (other[10] == 'T' || other[10] == 't' || other[10] == ' ') {
    for (char sep : {'T', 't', ' '}) {
      other[10] = sep;
      FUZZ_CHECK(parseIsoDateTime(other) == parsed);
    }
  }
  return 0;
}
