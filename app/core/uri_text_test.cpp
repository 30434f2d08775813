#include "app/core/uri_text.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(UriTextTest, AbsoluteUriSyntax) {
  struct Case {
    std::string text;
    bool parses;
    std::string scheme, host, port, path;
    bool authority;
  } cases[] = {
      {"https://example.com/a/b?q=1#top", true, "https", "example.com", "", "/a/b", true},
      {"HTTP://user:pw@example.com:8080", true, "HTTP", "example.com", "8080", "", true},
      {"http://[::1]:18473/ws", true, "http", "[::1]", "18473", "/ws", true},
      {"http://h:/", true, "http", "h", "", "/", true},
      {"https:/no-authority", true, "https", "", "", "/no-authority", false},
      {"mailto:someone@example.com", true, "mailto", "", "", "someone@example.com", false},
      {"https://caf\xC3\xA9.example/men\xC3\xBC", true, "https", "caf\xC3\xA9.example", "", "/men\xC3\xBC", true},
      {"https://example.com/a%20b", true, "https", "example.com", "", "/a%20b", true},
      {"", false, "", "", "", "", false},
      {"example.com/path", false, "", "", "", "", false},
      {"1http://x", false, "", "", "", "", false},
      {"https://exa mple.com", false, "", "", "", "", false},
      {"https://example.com/a b", false, "", "", "", "", false},
      {"https://example.com/%zz", false, "", "", "", "", false},
      {"https://example.com/%2", false, "", "", "", "", false},
      {"https://example.com:80a/", false, "", "", "", "", false},
      {"https://[::1/", false, "", "", "", "", false},
      {"https://a@b@c/", false, "", "", "", "", false},
      {"https://example.com/<x>", false, "", "", "", "", false},
      {"https://example.com/\\x", false, "", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto uri = parseAbsoluteUri(c.text);
    ASSERT_EQ(uri.has_value(), c.parses);
    if (!uri) continue;
    EXPECT_EQ(uri->scheme, c.scheme);
    EXPECT_EQ(uri->host, c.host);
    EXPECT_EQ(uri->port, c.port);
    EXPECT_EQ(uri->path, c.path);
    EXPECT_EQ(uri->hasAuthority, c.authority);
  }
}

TEST(UriTextTest, DecodesComponentsStrictly) {
  struct Case {
    std::string text;
    std::optional<std::string> decoded;
  } cases[] = {
      {"a%2Fb", "a/b"},
      {"a+b", "a+b"},
      {"%C3%A9", "\xC3\xA9"},
      {"", ""},
      {"%", std::nullopt},
      {"%2", std::nullopt},
      {"%G1", std::nullopt},
      // Bytes that are not UTF-8 once decoded.
      {"%FF", std::nullopt},
      {"%C3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeUriComponent(c.text), c.decoded);
  }
}

TEST(UriTextTest, EncodesComponentsAndDecodesThemBack) {
  struct Case {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"abc-_.!~*'()09", "abc-_.!~*'()09"},
      {"a/b c", "a%2Fb%20c"},
      {"?#&=+%@:", "%3F%23%26%3D%2B%25%40%3A"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encodeUriComponent(c.text), c.encoded);
    EXPECT_EQ(decodeUriComponent(c.encoded), c.text);
  }
}

}  // namespace
}  // namespace corvane
