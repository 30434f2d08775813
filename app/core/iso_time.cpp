#include "app/core/iso_time.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace corvane {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ == text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool takeAny(std::string_view set) {
    if (atEnd() || set.find(peek()) == std::string_view::npos) return false;
    ++pos_;
    return true;
  }
  bool isDigit() const { return peek() >= '0' && peek() <= '9'; }
  // Exactly `count` digits.
  std::optional<int> digits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (!isDigit()) return std::nullopt;
      value = value * 10 + (text_[pos_++] - '0');
    }
    return value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// `since` plus a fraction below one second, if the clock can hold it.
std::optional<WallTime> fromEpochSeconds(std::chrono::seconds since, WallTime::duration fraction) {
  using namespace std::chrono;
  constexpr auto lowest = ceil<seconds>(WallTime::duration::min());
  constexpr auto highest = floor<seconds>(WallTime::duration::max());
  if (since < lowest || since > highest) return std::nullopt;
  auto whole = duration_cast<WallTime::duration>(since);
  if (whole > WallTime::duration::zero() && fraction > WallTime::duration::max() - whole) return std::nullopt;
  return WallTime(whole + fraction);
}

}  // namespace

std::optional<WallTime> parseIsoDateTime(std::string_view text) {
  using namespace std::chrono;
  Scanner s(text);
  auto year = s.digits(4);
  if (!year) return std::nullopt;
  bool dashed = s.take('-');
  auto month = s.digits(2);
  if (!month || (dashed && !s.take('-'))) return std::nullopt;
  auto day = s.digits(2);
  if (!day) return std::nullopt;
  year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                      std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  nanoseconds fraction{0};
  bool hasTime = s.takeAny("Tt ");
  if (hasTime) {
    auto h = s.digits(2);
    if (!h || *h > 23) return std::nullopt;
    hour = *h;
    if (s.take(':') || s.isDigit()) {
      auto m = s.digits(2);
      if (!m || *m > 59) return std::nullopt;
      minute = *m;
      if (s.take(':') || s.isDigit()) {
        auto sec = s.digits(2);
        if (!sec || *sec > 59) return std::nullopt;
        second = *sec;
        if (s.takeAny(".,")) {
          if (!s.isDigit()) return std::nullopt;
          // Digits past the nanosecond are read and dropped.
          for (int64_t scale = 100000000; s.isDigit(); scale /= 10) fraction += nanoseconds(*s.digits(1) * scale);
        }
      }
    }
  }

  // A zone belongs to a time; a bare date takes none.
  std::optional<minutes> offset;
  if (!hasTime) {
    if (!s.atEnd()) return std::nullopt;
  } else if (s.takeAny("Zz")) {
    offset = minutes(0);
  } else if (!s.atEnd()) {
    int sign = s.peek() == '-' ? -1 : 1;
    if (!s.takeAny("+-")) return std::nullopt;
    auto oh = s.digits(2);
    if (!oh || *oh > 23) return std::nullopt;
    int om = 0;
    bool colon = s.take(':');
    if (colon || !s.atEnd()) {
      auto m = s.digits(2);
      if (!m || *m > 59) return std::nullopt;
      om = *m;
    }
    offset = minutes(sign * (*oh * 60 + om));
  }
  if (!s.atEnd()) return std::nullopt;

  // Seconds since the epoch hold every year the grammar allows; the clock's
  // own duration does not, so an instant it cannot hold gives none.
  seconds since;
  if (offset) {
    since = sys_days(date).time_since_epoch() + hours(hour) + minutes(minute) + seconds(second) - *offset;
  } else {
    std::tm local{};
    local.tm_year = *year - 1900;
    local.tm_mon = *month - 1;
    local.tm_mday = *day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    errno = 0;
    std::time_t t = std::mktime(&local);
    if (t == std::time_t(-1) && errno != 0) return std::nullopt;
    since = seconds(t);
  }
  return fromEpochSeconds(since, duration_cast<WallTime::duration>(fraction));
}

}  // namespace corvane
