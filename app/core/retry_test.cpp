#include "app/core/retry.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(WithRetry, Cases) {
  struct Case {
    const char* name;
    int failures;
    bool transient;
    int expectedAttempts;
    bool expectFailure;
  };
  const Case cases[] = {
      {"succeeds at once", 0, true, 1, false},
      {"one transient failure then success", 1, true, 2, false},
      {"two transient failures rethrow the second", 2, true, 2, true},
      {"non-transient rethrows at once", 1, false, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    int attempts = 0;
    std::vector<MonoTime> starts;
    auto f = withRetry(
        [&]() -> Future<int> {
          starts.push_back(loop.now());
          if (++attempts <= c.failures) return Future<int>::failed(std::runtime_error("fail " + std::to_string(attempts)));
          return Future<int>::ready(7);
        },
        [&](std::exception_ptr) { return c.transient; });
    loop.advance(5s);
    EXPECT_EQ(attempts, c.expectedAttempts);
    ASSERT_TRUE(f.isComplete());
    if (c.expectFailure) {
      try {
        f.value();
        ADD_FAILURE();
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "fail " + std::to_string(c.expectedAttempts));
      }
    } else {
      EXPECT_EQ(f.value(), 7);
    }
    if (starts.size() == 2) {
      EXPECT_EQ(starts[1] - starts[0], 500ms);
    }
  }
}

}  // namespace
}  // namespace corvane
