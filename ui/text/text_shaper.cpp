#include "ui/text/text_shaper.h"

#include "ui/text/test_text_shaper.h"

namespace corvane::ui {
namespace {

std::shared_ptr<TextShaper>& installed() {
  static std::shared_ptr<TextShaper> s = std::make_shared<TestTextShaper>();
  return s;
}

}  // namespace

TextShaper& textShaper() { return *installed(); }

std::shared_ptr<TextShaper> setTextShaper(std::shared_ptr<TextShaper> shaper) {
  auto old = installed();
  installed() = shaper ? std::move(shaper) : std::make_shared<TestTextShaper>();
  return old;
}

}  // namespace corvane::ui
