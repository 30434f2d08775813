#include "app/platform/failure.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

class Busy final : public Failure {
 public:
  Busy() : Failure("busy (internal)") {}
  bool transient() const override { return true; }
  std::string userText() const override { return "The service is busy."; }
};

TEST(Failure, ClassifiesThroughItsVirtuals) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string logText;
    std::string userText;
    bool transient;
  };
  const Case cases[] = {
      {"a failure with its own texts", std::make_exception_ptr(Busy()), "busy (internal)", "The service is busy.", true},
      {"a failure with the defaults", std::make_exception_ptr(Failure("No home folder.")), "No home folder.",
       "No home folder.", false},
      {"a standard exception", std::make_exception_ptr(std::runtime_error("boom")), "boom", "boom", false},
      {"anything else", std::make_exception_ptr(7), "unknown error", "unknown error", false},
      {"none", nullptr, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describeException(c.error), c.logText);
    EXPECT_EQ(userTextOf(c.error), c.userText);
    EXPECT_EQ(isTransient(c.error), c.transient);
  }
}

}  // namespace
}  // namespace corvane
