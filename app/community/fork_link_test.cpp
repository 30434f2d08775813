#include "app/community/fork_link.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

constexpr char kRequest[] = "0123abcd-4567-89ef-0123-456789abcdef";
constexpr char kUuid[] = "aaaabbbb-cccc-dddd-eeee-ffff00001111";

std::string forkText(const std::string& id, const std::string& rest = std::string("?request=") + kRequest) {
  return "corvane://fork/" + id + rest;
}

struct ForkCase {
  const char* what;
  std::string text;
  std::optional<ForkLink> expected;
};

TEST(ForkLinkTest, ParsesOnlyTheForkGrammar) {
  const std::string starter80 = "starter-" + std::string(80, 'a');
  const ForkCase cases[] = {
      {"uuid id", forkText(kUuid), ForkLink{kUuid, kRequest}},
      {"starter id", forkText("starter-web-app-2"), ForkLink{"starter-web-app-2", kRequest}},
      {"80 characters after starter-", forkText(starter80), ForkLink{starter80, kRequest}},
      {"81 characters after starter-", forkText(starter80 + "a"), std::nullopt},
      {"scheme and host in any case", "CorVane://FORK/" + std::string(kUuid) + "?request=" + kRequest,
       ForkLink{kUuid, kRequest}},
      {"percent-decoded segment", forkText("starter-%61bc"), ForkLink{"starter-abc", kRequest}},
      {"an encoded slash is no segment break", forkText("starter-a%2Fb"), std::nullopt},
      {"empty fragment", forkText(kUuid, std::string("?request=") + kRequest + "#"), ForkLink{kUuid, kRequest}},
      {"fragment", forkText(kUuid, std::string("?request=") + kRequest + "#x"), std::nullopt},
      {"another host", "corvane://notification/" + std::string(kUuid) + "?request=" + kRequest, std::nullopt},
      {"another scheme", "https://fork/" + std::string(kUuid) + "?request=" + kRequest, std::nullopt},
      {"port", "corvane://fork:1/" + std::string(kUuid) + "?request=" + kRequest, std::nullopt},
      {"bare colon", "corvane://fork:/" + std::string(kUuid) + "?request=" + kRequest, std::nullopt},
      {"user information", "corvane://me@fork/" + std::string(kUuid) + "?request=" + kRequest, std::nullopt},
      {"trailing slash: two segments", forkText(std::string(kUuid) + "/"), std::nullopt},
      {"two segments", forkText(std::string(kUuid) + "/x"), std::nullopt},
      {"no path", std::string("corvane://fork?request=") + kRequest, std::nullopt},
      {"no query", forkText(kUuid, ""), std::nullopt},
      {"a second parameter", forkText(kUuid, std::string("?request=") + kRequest + "&x=1"), std::nullopt},
      {"request twice", forkText(kUuid, std::string("?request=") + kRequest + "&request=" + kRequest), std::nullopt},
      {"upper-case request", forkText(kUuid, "?request=0123ABCD-4567-89ef-0123-456789abcdef"), std::nullopt},
      {"upper-case id", forkText("AAAABBBB-cccc-dddd-eeee-ffff00001111"), std::nullopt},
      {"short uuid", forkText("aaaabbbb-cccc-dddd-eeee-ffff0000111"), std::nullopt},
      {"starter alone", forkText("starter-"), std::nullopt},
      {"not a uri", "corvane fork", std::nullopt},
  };
  for (const ForkCase& c : cases) {
    EXPECT_EQ(ForkLink::parse(c.text), c.expected) << c.what << ": " << c.text;
  }
}

TEST(ForkLinkTest, MoreThan240CharactersIsRejectedBeforeParsing) {
  // Each decodes to a valid id; only the length of the text differs.
  const std::string id = "starter-" + std::string(80, 'a');
  auto encodedFirst = [&](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < id.size(); ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(id[i]));
      out += i < n ? std::string(hex) : std::string(1, id[i]);
    }
    return out;
  };
  const std::string longest = forkText(encodedFirst(46));  // 240 characters
  ASSERT_EQ(longest.size(), kMaxForkLinkLength);
  EXPECT_EQ(ForkLink::parse(longest), (ForkLink{id, kRequest}));
  const std::string tooLong = forkText(encodedFirst(47));
  ASSERT_EQ(tooLong.size(), kMaxForkLinkLength + 2);
  EXPECT_EQ(ForkLink::parse(tooLong), std::nullopt);
}

TEST(ForkLinkTest, TheUrlIsCanonicalAndTheKeyJoinsIdAndRequest) {
  auto link = ForkLink::parse("CORVANE://Fork/starter-%61?request=" + std::string(kRequest));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->url(), "corvane://fork/starter-a?request=" + std::string(kRequest));
  EXPECT_EQ(link->key(), "starter-a/" + std::string(kRequest));
  EXPECT_EQ(ForkLink::parse(link->url()), link);
}

}  // namespace
}  // namespace corvane
