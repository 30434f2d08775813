#include "app/settings/config_store.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

class ConfigStoreTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  TempDir tmp;
  CorvaneFileStore state{tmp.path()};
  ConfigStore configStore{state};

  void put(const std::string& key, const std::string& value) {
    state.write(key, value);
    loop.runUntilIdle();
  }
  std::optional<std::string> stored(const std::string& key) {
    auto f = state.read(key);
    loop.runUntilIdle();
    return f.value();
  }
  AppConfig load() {
    auto f = configStore.load();
    loop.runUntilIdle();
    return f.value();
  }
};

TEST_F(ConfigStoreTest, DefaultsBeforeLoadingAndWithNothingStored) {
  AppConfig expected{kBuiltInApiBaseUrl, "prod", "http://127.0.0.1:18473"};
  EXPECT_EQ(configStore.config(), expected);
  EXPECT_EQ(load(), expected);
  EXPECT_EQ(configStore.skippedDesktopUpdateVersion(), std::nullopt);
}

TEST_F(ConfigStoreTest, StoredValuesAndTheirRules) {
  struct Case {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> skipped;
    std::string expectedEnv;
    std::optional<std::string> expectedSkipped;
  };
  const std::vector<Case> cases = {
      {"stag honoured", "stag", "1.2.3", "stag", "1.2.3"},
      {"capitalised", "Stag", std::nullopt, "prod", std::nullopt},
      {"leading space", " stag", std::nullopt, "prod", std::nullopt},
      {"empty", "", std::nullopt, "prod", std::nullopt},
      {"prod", "prod", std::nullopt, "prod", std::nullopt},
      {"skipped version trimmed", std::nullopt, " \t2.0.1\n", "prod", "2.0.1"},
      {"unicode spaces trimmed", std::nullopt, "\xc2\xa0" "2.0.1\xe2\x80\x83", "prod", "2.0.1"},
      {"blank skipped version", std::nullopt, "   ", "prod", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* key : {kOmbrixEnvironmentKey, kSkippedDesktopUpdateVersionKey}) state.deleteKey(key);
    if (c.env) state.write(kOmbrixEnvironmentKey, *c.env);
    if (c.skipped) state.write(kSkippedDesktopUpdateVersionKey, *c.skipped);
    put(kApiBaseUrlKey, "https://api.test.example");
    AppConfig config = load();
    EXPECT_EQ(config.apiBaseUrl, "https://api.test.example");
    EXPECT_EQ(config.ombrixEnv, c.expectedEnv);
    EXPECT_EQ(config.localServiceUrl, kLocalServiceUrl);
    EXPECT_EQ(configStore.config(), config);
    EXPECT_EQ(configStore.skippedDesktopUpdateVersion(), c.expectedSkipped);
  }
}

TEST_F(ConfigStoreTest, SavingTheSkippedVersionTrimsAndBlankRemovesTheKey) {
  auto saved = configStore.saveSkippedDesktopUpdateVersion("  1.4.2 ");
  EXPECT_EQ(configStore.skippedDesktopUpdateVersion(), "1.4.2");  // at once, before the write lands
  loop.runUntilIdle();
  EXPECT_TRUE(saved.isComplete());
  EXPECT_EQ(stored(kSkippedDesktopUpdateVersionKey), "1.4.2");
  configStore.saveSkippedDesktopUpdateVersion("   ");
  EXPECT_EQ(configStore.skippedDesktopUpdateVersion(), std::nullopt);
  loop.runUntilIdle();
  EXPECT_EQ(stored(kSkippedDesktopUpdateVersionKey), std::nullopt);
}

TEST_F(ConfigStoreTest, StoreFailuresReachTheCaller) {
  TempDir other;
  auto& fs = LocalFileSystem::instance();
  fs.writeFile(other / "state.json", "{\"version\": 9, \"values\": {}}");
  CorvaneFileStore newer(other.path());
  ConfigStore failing(newer);
  auto loaded = failing.load();
  auto saved = failing.saveSkippedDesktopUpdateVersion("2.0.0");
  loop.runUntilIdle();
  EXPECT_TRUE(loaded.hasError() && loaded.error());
  EXPECT_TRUE(saved.hasError() && saved.error());
  EXPECT_EQ(failing.skippedDesktopUpdateVersion(), "2.0.0");  // kept in memory regardless
  EXPECT_EQ(failing.config().ombrixEnv, "prod");
}

TEST(AppConfig, WebSocketBaseKeepsSchemeHostAndExplicitPortOnly) {
  struct Case {
    const char* api;
    const char* ws;
  };
  const Case cases[] = {
      {"https://api.test.example:8443/v1/base?x=1#f", "wss://api.test.example:8443"},
      {"http://api.test.example/", "ws://api.test.example"},
      {"https://api.test.example", "wss://api.test.example"},
      {"HTTPS://API.Test.Example", "wss://api.test.example"},
      {"https://user:secret@api.test.example:443/", "wss://api.test.example:443"},
      {"http://[::1]:18473/api", "ws://[::1]:18473"},
      {"http://127.0.0.1:/x", "ws://127.0.0.1"},
      {"ftp://files.test.example", "ws://files.test.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api);
    AppConfig config;
    config.apiBaseUrl = c.api;
    EXPECT_EQ(config.wsBaseUrl(), c.ws);
  }
}

}  // namespace
}  // namespace corvane
