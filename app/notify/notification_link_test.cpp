#include "app/notify/notification_link.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(NotificationLinkTest, ToastTagIsFnv1aOfTheIdsUtf8Bytes) {
  struct Case {
    std::string id;
    std::string tag;
  } cases[] = {
      {"", "corvane-811c9dc5"},
      {"a", "corvane-e40c292c"},
      {"foobar", "corvane-bf9cf968"},
      // A hash with leading zero digits keeps them.
      {"id110", "corvane-00719bf2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(windowsToastTag(c.id), c.tag);
    EXPECT_EQ(windowsToastTag(c.id).size(), 16u);
  }
  EXPECT_EQ(windowsToastTag("corvane-agent:m1/a1"), windowsToastTag("corvane-agent:m1/a1"));
  EXPECT_NE(windowsToastTag("corvane-agent:m1/a1"), windowsToastTag("corvane-agent:m1/a2"));
}

TEST(NotificationLinkTest, BuildsEncodedLinksOrTheBareOne) {
  struct Case {
    std::string machine;
    std::string agent;
    std::string link;
  } cases[] = {
      {"m1", "a1", "corvane://notification/m1/a1"},
      {"m/1", "a b", "corvane://notification/m%2F1/a%20b"},
      {"", "a1", "corvane://notification"},
      {"m1", "", "corvane://notification"},
      // 22 + 1 + 108 + 1 + 108 = 240 characters still carry the ids; one more does not.
      {std::string(109, 'm'), std::string(108, 'a'), "corvane://notification"},
      {std::string(108, 'm'), std::string(108, 'a'),
       "corvane://notification/" + std::string(108, 'm') + "/" + std::string(108, 'a')},
      // Encoding counts: 80 bytes of "/" are 240 characters.
      {std::string(80, '/'), "a", "corvane://notification"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine + " " + c.agent);
    std::string link = NotificationLink{c.machine, c.agent}.build();
    EXPECT_EQ(link, c.link);
    EXPECT_LE(link.size(), kMaxNotificationLinkLength);
  }
}

TEST(NotificationLinkTest, ParsesOnlyNotificationLinks) {
  struct Case {
    std::string text;
    std::optional<NotificationLink> parsed;
  } cases[] = {
      {"corvane://notification", NotificationLink{}},
      {"corvane://notification/", NotificationLink{}},
      {"corvane://notification/m1/a1", NotificationLink{"m1", "a1"}},
      {"corvane://notification/m%2F1/a%20b", NotificationLink{"m/1", "a b"}},
      {"CORVANE://Notification/m1/a1", NotificationLink{"m1", "a1"}},
      {"corvane://notification/m1", std::nullopt},
      {"corvane://notification/m1/a1/x", std::nullopt},
      {"corvane://notification/m1/", std::nullopt},
      {"corvane://notification//a1", std::nullopt},
      {"corvane://notification/m1/a1?x=1", std::nullopt},
      {"corvane://notification/m1/a1#top", std::nullopt},
      {"corvane://notification:80/m1/a1", std::nullopt},
      {"corvane://notification:/m1/a1", std::nullopt},
      {"corvane://user@notification/m1/a1", std::nullopt},
      {"corvane://swarm/m1/a1", std::nullopt},
      {"https://notification/m1/a1", std::nullopt},
      {"corvane://notification/m%ZZ/a1", std::nullopt},
      {"corvane://notification/" + std::string(229, 'm') + "/" + std::string(229, 'a'), std::nullopt},
      {"corvane://notification/" + std::string(228, 'm') + "/" + std::string(229, 'a'),
       NotificationLink{std::string(228, 'm'), std::string(229, 'a')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NotificationLink::parse(c.text), c.parsed);
  }
}

TEST(NotificationLinkTest, BuiltLinksParseBackToTheirIds) {
  for (const NotificationLink& link : {NotificationLink{"m1", "a1"}, NotificationLink{"@mention", "tab/mention"},
                                       NotificationLink{"caf\xC3\xA9", "?&#"}}) {
    EXPECT_EQ(NotificationLink::parse(link.build()), link);
  }
}

}  // namespace
}  // namespace corvane
