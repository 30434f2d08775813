#include "app/core/system_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

class SystemServicesTest : public ::testing::Test {
 protected:
  SystemServicesTest() {
    home = std::filesystem::temp_directory_path() /
           ("corvane-services-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / ".corvane");
    env = FakeEnvironment({{"HOME", home.string()}});
  }
  ~SystemServicesTest() override { std::filesystem::remove_all(home); }
  std::string millisAgo(Duration ago) {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>((clock.wallNow() - ago).time_since_epoch()).count());
  }
  void put(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  std::filesystem::path home;
  FakeEnvironment env;
  FakeClock clock;
};

TEST_F(SystemServicesTest, AnUninstallMarkerHoldsForTenMinutes) {
  struct Case {
    std::string content;
    bool held;
  } cases[] = {
      {millisAgo(9min), true},
      {"  " + millisAgo(9min) + "\n", true},
      {millisAgo(11min), false},
      {millisAgo(-1min), false},
      {"soon", false},
      {"", false},
      {"99999999999999999999999", false},
      {"-9223372036854775807", false},
  };
  EXPECT_EQ(UninstallMarker::path(&env), (home / ".corvane" / "uninstalling").string());
  EXPECT_FALSE(UninstallMarker::held(&env, clock));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    put(home / ".corvane" / "uninstalling", c.content);
    EXPECT_EQ(UninstallMarker::held(&env, clock), c.held);
  }
  FakeEnvironment homeless;
  EXPECT_EQ(UninstallMarker::path(&homeless), std::nullopt);
  EXPECT_FALSE(UninstallMarker::held(&homeless, clock));
}

TEST_F(SystemServicesTest, SerialPortLeasesByName) {
  const std::string hex(32, 'a');
  struct Case {
    std::string name;
    bool counts;
  } cases[] = {
      {"flashing", true},
      {"flashing." + hex, true},
      {"flashing." + std::string(32, 'A'), false},
      {"flashing." + std::string(31, 'a'), false},
      {"flashing." + hex + ".old", false},
      {"other", false},
  };
  EXPECT_FALSE(SerialPortLease::heldByAnotherProcess(&env, clock));  // no folder
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home / ".corvane" / "flasher");
    put(home / ".corvane" / "flasher" / c.name, millisAgo(1min));
    EXPECT_EQ(SerialPortLease::heldByAnotherProcess(&env, clock), c.counts);
  }
  FakeEnvironment cached({{"HOME", home.string()}, {"CORVANE_FLASHER_CACHE", (home / "cache").string()}});
  EXPECT_EQ(SerialPortLease::flasherDirectory(&cached), (home / "cache").string());
  EXPECT_FALSE(SerialPortLease::heldByAnotherProcess(&cached, clock));
  put(home / "cache" / ("flashing." + hex), millisAgo(1min));
  EXPECT_TRUE(SerialPortLease::heldByAnotherProcess(&cached, clock));
}

TEST_F(SystemServicesTest, OnlyWebAddressesWithAHostReachTheBrowser) {
  FakeLoop loop;
  std::vector<std::string> opened;
  auto saved = browserOpener();
  browserOpener() = [&](std::string url) {
    opened.push_back(url);
    return Future<bool>::ready(true);
  };
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://example.com/a", true}, {"HTTP://example.com", true}, {"mailto:a@example.com", false},
      {"file:///etc/passwd", false},   {"http:///nohost", false},     {"javascript:alert(1)", false},
      {"not a url", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    opened.clear();
    auto result = openInBrowser(c.url);
    loop.runUntilIdle();
    EXPECT_EQ(result.value(), c.opens);
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
  }
  browserOpener() = saved;
}

TEST_F(SystemServicesTest, SymbolsAreNeverDrawnHere) {
  EXPECT_EQ(SystemSymbols::keyOf("desktopcomputer", 1.25), "desktopcomputer@16.0@1.25");
  EXPECT_EQ(SystemSymbols::keyOf("desktopcomputer", 2), "desktopcomputer@16.0@2.0");
  EXPECT_EQ(SystemSymbols::shared().drawn("desktopcomputer", 2), std::nullopt);
  EXPECT_NE(localHostnameOrNull(), std::optional<std::string>(""));
}

}  // namespace
}  // namespace corvane
