#include "app/core/pull_request_status.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace corvane {
namespace {

namespace json = boost::json;

TEST(PullRequestStatus, ReadsOnlyAFoundRequestWithItsOwnPage) {
  struct Case {
    const char* answer;
    std::optional<int> number;
  };
  const Case cases[] = {
      {R"({"status":"found","number":12,"state":"Open","url":"https://github.com/o/r/pull/12"})", 12},
      {R"({"status":"found","number":12.0,"state":"Merged","url":"https://github.com/o/r/pull/12?x=1"})", 12},
      {R"({"status":"found","number":12,"state":"Open","url":"https://github.com/o/r/pull/13"})", std::nullopt},
      {R"({"status":"found","number":12,"state":"Open","url":"http://github.com/o/r/pull/12"})", std::nullopt},
      {R"({"status":"found","number":12,"state":"Open","url":"https://github.com.evil/o/r/pull/12"})", std::nullopt},
      {R"({"status":"found","number":12,"state":"Open","url":"https://github.com/o r/pull/12"})", std::nullopt},
      {R"({"status":"found","number":0,"state":"Open","url":"https://github.com/o/r/pull/0"})", std::nullopt},
      {R"({"status":"found","number":"12","state":"Open","url":"https://github.com/o/r/pull/12"})", std::nullopt},
      {R"({"status":"found","number":12,"state":"open","url":"https://github.com/o/r/pull/12"})", std::nullopt},
      {R"({"status":"none","number":12,"state":"Open","url":"https://github.com/o/r/pull/12"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case& c : cases) {
    json::object answer = json::parse(c.answer).as_object();
    std::optional<PullRequestStatus> status = PullRequestStatus::fromResult(&answer);
    EXPECT_EQ(status ? std::optional(status->number) : std::nullopt, c.number) << c.answer;
  }
  EXPECT_FALSE(PullRequestStatus::fromResult(nullptr));
}

TEST(PullRequestStatus, TheNumberEndingAPageAddress) {
  EXPECT_EQ(pullRequestNumberOf("https://github.com/o/r/pull/12"), 12);
  EXPECT_EQ(pullRequestNumberOf("https://github.com/o/r/pull/"), std::nullopt);
  EXPECT_EQ(pullRequestNumberOf("https://github.com/o/r/pulls/12"), std::nullopt);
  EXPECT_EQ(pullRequestNumberOf("https://github.com/o/r/pull/12/files"), std::nullopt);
  EXPECT_EQ(pullRequestNumberOf("https://github.com/o/r/pull/99999999999"), std::nullopt);
}

}  // namespace
}  // namespace corvane
