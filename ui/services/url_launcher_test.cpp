#include "ui/services/url_launcher.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(UrlLauncher, OnlyHttpAndHttpsAddressesWithAHostAreOpened) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/docs?q=1", true},
      {"http://127.0.0.1:18473/", true},
      {"HTTPS://Example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"corvane://notification", false},
      {"ftp://example.com", false},
      {"https://", false},
      {"https:///path", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n", false},
      {"mailto:someone@example.com", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isOpenableWebAddress(c.url), c.opened) << c.url;
}

}  // namespace
}  // namespace corvane::ui
