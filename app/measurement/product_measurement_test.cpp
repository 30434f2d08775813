#include "app/measurement/product_measurement.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <filesystem>
#include <regex>
#include <unistd.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

std::string failureTextOf(const Future<void>& f) {
  try {
    f.value();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// 2026-12-14 10:00:00 UTC.
WallTime morning() { return std::chrono::system_clock::from_time_t(1797242400); }

class ProductMeasurementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.setWall(morning());
    dir = (std::filesystem::temp_directory_path() / ("pm-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name()))
              .string();
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string path() const { return dir + "/setup-sharing.json"; }
  void writeChoice(const std::string& text) {
    std::filesystem::create_directories(dir);
    LocalFileSystem::instance().replaceFile(path(), text);
  }

  std::unique_ptr<ProductMeasurement> make(bool withStore = true, bool autoSend = false) {
    store = std::make_unique<SetupPreferenceStore>(path());
    ProductMeasurement::Params p;
    p.context = ProductUsageContext{"1.4.2", "linux", true};
    p.autoSend = autoSend;
    p.store = withStore ? store.get() : nullptr;
    p.random = [this] { return draw; };
    p.setupSender = [this](json::object report) { return send("setup", std::move(report)); };
    auto m = std::make_unique<ProductMeasurement>(std::move(p));
    loop.runUntilIdle();
    return m;
  }

  Future<json::object> send(const std::string& scope, json::object report) {
    sent.emplace_back(scope, report);
    if (!answers.empty()) {
      auto a = answers.front();
      answers.erase(answers.begin());
      return a(report);
    }
    return Future<json::object>::ready(json::object{{"accepted", true}});
  }

  // Signs in an account whose saved choice is on (revision 3).
  void signIn(ProductMeasurement& m) {
    m.account(ProductAccount{this, "user-1"}, nullptr,
              [this](json::object report) { return send("ui", std::move(report)); });
    m.savedChoice(json::object{{"enabled", true}, {"revision", 3}});
  }

  static int64_t countOf(const ProductMeasurement& m, const std::string& key, const std::string& name) {
    for (const auto& [n, c] : m.bucket(key)) {
      if (n == name) return c;
    }
    return 0;
  }

  FakeLoop loop;
  std::string dir;
  std::unique_ptr<SetupPreferenceStore> store;
  double draw = 0.5;
  std::vector<std::pair<std::string, json::object>> sent;
  std::vector<std::function<Future<json::object>(const json::object&)>> answers;
};

TEST_F(ProductMeasurementTest, SignedOutChoiceFromTheFile) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool sharing;
    bool optOutPending;
  };
  const Case cases[] = {
      {"no file: on", std::nullopt, true, false},
      {"true", "true\n", true, false},
      {"false", "false", false, false},
      {"opt-out pending", R"({"enabled":false,"accountOptOutPending":true})", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir);
    if (c.file) writeChoice(*c.file);
    auto m = make();
    EXPECT_TRUE(m->setupChoiceSaved());
    EXPECT_EQ(m->signedOutSharing(), c.sharing);
    EXPECT_EQ(m->accountOptOutPending(), c.optOutPending);
    EXPECT_EQ(m->setupAllowed(), c.sharing);
    signIn(*m);
    EXPECT_EQ(m->sharing(), !c.optOutPending);
  }
}

TEST_F(ProductMeasurementTest, SavedChoiceSetsConsent) {
  auto m = make();
  m->account(ProductAccount{this, "user-1"});
  struct Step {
    const char* name;
    json::object reply;
    std::optional<bool> consent;
    bool clearsUi;
  };
  const Step steps[] = {
      {"enabled at revision 3", {{"enabled", true}, {"revision", 3}}, true, true},
      {"same revision again", {{"enabled", true}, {"revision", 3}}, true, false},
      {"revision 4 clears the ui buckets", {{"enabled", true}, {"revision", 4}}, true, true},
      {"negative revision", {{"enabled", true}, {"revision", -1}}, std::nullopt, false},
      {"enabled as text", {{"enabled", "true"}, {"revision", 5}}, std::nullopt, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (m->sharing()) m->countIn("ui", "2026-12-14", "ui_desktop_sign_in_started");
    bool had = !m->bucket("ui:2026-12-14").empty();
    m->savedChoice(s.reply);
    EXPECT_EQ(m->consent(), s.consent);
    EXPECT_EQ(m->sharing(), s.consent == true);
    if (had) {
      EXPECT_EQ(m->bucket("ui:2026-12-14").empty(), s.clearsUi);
    }
  }
}

TEST_F(ProductMeasurementTest, ConsentBeforeTheFileIsReadIsNotTaken) {
  writeChoice("true");
  store = std::make_unique<SetupPreferenceStore>(path());
  ProductMeasurement::Params p;
  p.store = store.get();
  p.context = ProductUsageContext{"1.4.2", "linux", true};
  p.autoSend = false;
  ProductMeasurement m(std::move(p));  // the read has not run yet
  m.account(ProductAccount{this, "u"});
  m.savedChoice(json::object{{"enabled", true}, {"revision", 1}});
  EXPECT_EQ(m.consent(), std::nullopt);
  loop.runUntilIdle();
  m.savedChoice(json::object{{"enabled", true}, {"revision", 1}});
  EXPECT_TRUE(m.sharing());
}

TEST_F(ProductMeasurementTest, DayBucketsInUtcCappedAtAThousand) {
  auto m = make();
  signIn(*m);
  struct Case {
    const char* day;
    bool kept;
  };
  const Case cases[] = {{"2026-12-14", true}, {"2026-12-13", true}, {"2026-12-12", false}, {"2026-12-15", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    m->countIn("ui", c.day, "ui_desktop_x");
    EXPECT_EQ(countOf(*m, std::string("ui:") + c.day, "ui_desktop_x"), c.kept ? 1 : 0);
  }
  for (int i = 0; i < 1000; ++i) m->countIn("ui", "2026-12-14", "ui_desktop_y");
  EXPECT_EQ(countOf(*m, "ui:2026-12-14", "ui_desktop_y"), 1000);
  EXPECT_EQ(countOf(*m, "ui:2026-12-14", "health_desktop_queue_capped"), 0);
  m->countIn("ui", "2026-12-14", "ui_desktop_y");
  EXPECT_EQ(countOf(*m, "ui:2026-12-14", "ui_desktop_y"), 1000);
  EXPECT_EQ(countOf(*m, "ui:2026-12-14", "health_desktop_queue_capped"), 1);
  // Two days on, yesterday's bucket of today goes at the next count.
  loop.setWall(morning() + std::chrono::hours(48));
  m->countIn("ui", "2026-12-16", "ui_desktop_z");
  EXPECT_EQ(m->bucketKeys(), std::vector<std::string>{"ui:2026-12-16"});
}

TEST_F(ProductMeasurementTest, AccountChangesClearTheScopes) {
  auto m = make();
  signIn(*m);
  m->countIn("ui", "2026-12-14", "ui_desktop_a");
  m->countIn("setup", "2026-12-14", "setup_desktop_b");
  m->account(ProductAccount{this, "user-2"});
  EXPECT_TRUE(m->bucketKeys().empty());
  EXPECT_EQ(m->consent(), std::nullopt);
  m->countIn("setup", "2026-12-14", "setup_desktop_b");
  m->account(std::nullopt);
  EXPECT_TRUE(m->bucketKeys().empty());
}

TEST_F(ProductMeasurementTest, SignedOutSharingIsWrittenWhole) {
  struct Case {
    const char* name;
    bool enabled;
    bool fromAccount;
    std::string text;
  };
  const Case cases[] = {
      {"on", true, false, "true"},
      {"off by the user", false, false, R"({"enabled":false,"accountOptOutPending":true})"},
      {"off following the account", false, true, "false"},
  };
  auto m = make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto writing = m->setSignedOutSharing(c.enabled, c.fromAccount);
    loop.runUntilIdle();
    EXPECT_TRUE(writing.isComplete() && !writing.hasError());
    EXPECT_EQ(LocalFileSystem::instance().readFile(path()), c.text);
    EXPECT_EQ(m->signedOutSharing(), c.enabled);
  }
  auto bad = store->write("product_setup_sharing", "maybe");
  ASSERT_TRUE(bad.hasError());
  EXPECT_EQ(failureTextOf(bad), "Invalid setup sharing preference");
  EXPECT_EQ(LocalFileSystem::instance().readFile(path()), "false");
}

TEST_F(ProductMeasurementTest, FlushTimingTwoSecondsThenOncePerMinute) {
  std::filesystem::create_directories(dir);
  auto m = make(true, true);
  m->countIn("setup", "2026-12-14", "setup_desktop_a");
  loop.advance(1900ms);
  EXPECT_TRUE(sent.empty());
  loop.advance(100ms);
  ASSERT_EQ(sent.size(), 1u);
  m->countIn("setup", "2026-12-14", "setup_desktop_b");
  loop.advance(59s);
  EXPECT_EQ(sent.size(), 1u);  // the first flush began at 2 s
  loop.advance(1s);
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ProductMeasurementTest, ReportsCarryAtMost32CountersAndAV4Receipt) {
  auto m = make();
  signIn(*m);
  for (int i = 0; i < 40; ++i) m->countIn("ui", "2026-12-14", "ui_desktop_c" + std::to_string(i));
  for (int i = 0; i < 2; ++i) {
    auto f = m->flush();
    loop.runUntilIdle();
  }
  std::vector<json::object> ui;
  for (auto& [scope, r] : sent) {
    if (scope == "ui") ui.push_back(r);
  }
  ASSERT_EQ(ui.size(), 2u);
  EXPECT_EQ(ui[0].at("counters").as_object().size(), 32u);
  EXPECT_EQ(ui[1].at("counters").as_object().size(), 8u);
  EXPECT_EQ(ui[0].at("revision"), 3);
  EXPECT_EQ(json::serialize(ui[0].at("context")),
            R"({"surface":"desktop","release":"1.4.2","platform":"linux","channel":"production"})");
  std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(std::regex_match(std::string(ui[0].at("id").as_string()), v4));
  EXPECT_NE(ui[0].at("id"), ui[1].at("id"));
}

TEST_F(ProductMeasurementTest, SetupReportOnTheDesktop) {
  auto m = make();
  m->countIn("setup", "2026-12-14", "setup_desktop_a");
  m->flush().ignore();
  loop.runUntilIdle();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second.at("sharing"), "default");
  EXPECT_FALSE(sent[0].second.contains("revision"));
  EXPECT_FALSE(sent[0].second.contains("context"));
}

TEST_F(ProductMeasurementTest, FailuresKeepOrDropTheReportAndBackOff) {
  struct Case {
    const char* name;
    std::optional<int> status;
    std::optional<std::string> retryAfter;
    bool kept;
    Duration blocked;  // how long the scope waits; zero when the next flush sends
  };
  const Case cases[] = {
      {"503 with retry-after 600", 503, "600", true, 600s},
      {"503 with a date in retry-after", 503, "Wed, 21 Oct 2026 07:28:00 GMT", true, 60s},  // 2 min × 0.5
      {"413 drops", 413, std::nullopt, false, 0s},
      {"400 drops", 400, std::nullopt, false, 0s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    auto m = make(false);
    // 34 counters: a dropped report leaves two for the next one.
    for (int i = 0; i < 34; ++i) m->countIn("setup", "2026-12-14", "setup_desktop_c" + std::to_string(i));
    auto status = c.status;
    auto after = c.retryAfter ? retryAfterOf(*c.retryAfter) : std::nullopt;
    answers.push_back([status, after](const json::object&) {
      return Future<json::object>::failed(ProductReportFailure::http(status, std::nullopt, after));
    });
    m->flush().ignore();
    loop.runUntilIdle();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(m->pendingReport("setup").has_value(), c.kept);
    if (c.blocked > 0s) {
      loop.setWall(morning() + c.blocked - 1s);
      m->flush().ignore();
      loop.runUntilIdle();
      EXPECT_EQ(sent.size(), 1u);
      loop.setWall(morning() + c.blocked);
    }
    m->flush().ignore();
    loop.runUntilIdle();
    ASSERT_EQ(sent.size(), 2u);
    // A report sent again is the same report; after a drop the rest goes.
    EXPECT_EQ(sent[1].second.at("id") == sent[0].second.at("id"), c.kept);
    EXPECT_EQ(sent[1].second.at("counters").as_object().size(), c.kept ? 32u : 2u);
    loop.setWall(morning());
  }
}

TEST_F(ProductMeasurementTest, ChoiceChangedEmptiesBothScopes) {
  auto m = make();
  signIn(*m);
  m->countIn("ui", "2026-12-14", "ui_desktop_a");
  m->countIn("setup", "2026-12-14", "setup_desktop_b");
  answers.push_back([](const json::object&) {
    return Future<json::object>::ready(json::object{{"accepted", true}});
  });
  answers.push_back([](const json::object&) {
    return Future<json::object>::ready(json::object{{"accepted", false}, {"reason", "CHOICE_CHANGED"}});
  });
  m->flush().ignore();
  loop.runUntilIdle();
  EXPECT_FALSE(m->sharing());
  EXPECT_TRUE(m->bucketKeys().empty());
  EXPECT_FALSE(m->pendingReport("ui"));
}

TEST_F(ProductMeasurementTest, CountersAboveTheVocabularyWait) {
  auto m = make();
  signIn(*m);
  m->countIn("ui", "2026-12-14", "health_desktop_first_run_started");
  m->flush().ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(sent.empty());
  m->setVocabularyLevel(5);
  m->flush().ignore();
  loop.runUntilIdle();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].second.at("counters").as_object().contains("health_desktop_first_run_started"));
}

TEST(ProductUsageContextTest, Release) {
  struct Case {
    const char* version;
    const char* release;
  };
  const Case cases[] = {{"1.4.2", "1.4.2"}, {"0.10.999", "0.10.999"}, {"01.2.3", "unknown"},
                        {"1.2", "unknown"},  {"1.2.3-beta", "unknown"}, {"1000.1.1", "unknown"}};
  for (const auto& c : cases) EXPECT_EQ(ProductUsageContext::releaseOf(c.version), c.release) << c.version;
}

TEST(ProductReportFailureTest, HttpAnswers) {
  struct Case {
    std::optional<int> status;
    std::optional<std::string> code;
    const char* measure;
    bool drop;
    bool backOff;
  };
  const Case cases[] = {
      {504, "BACKEND_TIMEOUT", "report_failure_timeout", false, true},
      {502, "BACKEND_UNREACHABLE", "report_failure_unreachable", false, true},
      {401, std::nullopt, "report_failure_auth", false, false},
      {200, "ACCOUNT_CHANGED", "report_failure_auth", false, false},
      {400, std::nullopt, "report_failure_invalid", true, false},
      {413, std::nullopt, "report_failure_too_large", true, false},
      {503, "USAGE_WRITE_CONFLICT", "report_failure_write_conflict", false, true},
      {429, "USAGE_TRANSACTION_FAILED", "report_failure_transaction", false, true},
      {429, std::nullopt, "report_failure_rate_limited", false, true},
      {500, std::nullopt, "report_failure_server", false, true},
      {std::nullopt, std::nullopt, "report_failure_other", false, false},
  };
  for (const auto& c : cases) {
    auto f = ProductReportFailure::http(c.status, c.code, 5s);
    EXPECT_EQ(f.measure(), c.measure);
    EXPECT_EQ(f.drop(), c.drop);
    EXPECT_EQ(f.backOff(), c.backOff);
    EXPECT_EQ(f.retryAfter().has_value(), c.backOff);
    EXPECT_STREQ(f.what(), "Product usage delivery unavailable");
  }
  EXPECT_EQ(retryAfterOf(" 600 "), Duration(600s));
  EXPECT_EQ(retryAfterOf("1234567890"), std::nullopt);
  EXPECT_EQ(retryAfterOf("-5"), std::nullopt);
}

}  // namespace
}  // namespace corvane
