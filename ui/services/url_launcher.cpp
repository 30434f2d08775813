#include "ui/services/url_launcher.h"

#include <cctype>

namespace corvane::ui {

bool isOpenableWebAddress(const std::string& url) {
  std::string lower;
  for (char c : url.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
  size_t rest = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  if (rest == 0 || url.size() <= rest) return false;
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) return false;  // no spaces or control characters
  }
  char first = url[rest];
  return first != '/' && first != '?' && first != '#' && first != '@';
}

}  // namespace corvane::ui
