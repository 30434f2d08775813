#include "app/ws/daemon_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/platform/file_system.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

const std::string kPipe = R"(\\.\pipe\corvane-00112233445566778899aabbccddeeff)";
const std::string kToken(64, 'b');

// A good record padded to exactly `size` bytes.
std::string sized(size_t size) {
  std::string head = R"({"pipe":"\\\\.\\pipe\\corvane-00112233445566778899aabbccddeeff","pad":")";
  return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

TEST(NormalizeComputerId, Cases) {
  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"  0123-4567-89AB-CDEF  ", "0123456789abcdef"},
      {"0123456789abcde", std::nullopt},  // 15 digits
      {std::string(64, 'f'), std::string(64, 'f')},
      {std::string(65, 'f'), std::nullopt},
      {"0123456789abcdeg", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.value_or("(none)"));
    EXPECT_EQ(normalizeComputerId(c.in), c.out);
  }
}

class RecordFiles : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) { fs.writeFile(dir / name, text); }
  void writeRecord(const std::string& json) { write("daemon-18473.json", json); }
  TempDir dir;
  LocalFileSystem& fs = LocalFileSystem::instance();
};

TEST_F(RecordFiles, TokenRules) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"64 digits", kToken, true},
      {"with one line feed", kToken + "\n", true},
      {"carriage return and line feed", kToken + "\r\n", false},
      {"upper-case digits", std::string(64, 'B'), false},
      {"longer than 65 bytes", kToken + "\n\n", false},
      {"63 digits", std::string(63, 'b'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("daemon-token", c.text);
    auto token = readDaemonToken(dir / "daemon-token");
    EXPECT_EQ(token.has_value(), c.accepted);
    if (token) {
      EXPECT_EQ(*token, std::string(32, '\xbb'));
    }
  }
}

TEST_F(RecordFiles, PipeRecordRules) {
  struct Case {
    const char* name;
    std::string record;
    bool accepted;
  };
  const Case cases[] = {
      {"good", R"({"pipe":")" + std::string(R"(\\\\.\\pipe\\corvane-00112233445566778899aabbccddeeff)") + R"(","port":18473})",
       true},
      {"upper-case hex", R"({"pipe":"\\\\.\\pipe\\corvane-00112233445566778899AABBCCDDEEFF"})", false},
      {"other pipe", R"({"pipe":"\\\\.\\pipe\\other-00112233445566778899aabbccddeeff"})", false},
      {"suffix", R"({"pipe":"\\\\.\\pipe\\corvane-00112233445566778899aabbccddeeff0"})", false},
      {"not a string", R"({"pipe":7})", false},
      {"not JSON", "{", false},
      {"4096 bytes", sized(4096), true},
      {"4097 bytes", sized(4097), false},
  };
  write("daemon-token", kToken);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeRecord(c.record);
    auto rec = readDaemonPipeRecord(dir.path(), 18473);
    EXPECT_EQ(rec.has_value(), c.accepted);
    if (rec) {
      EXPECT_EQ(rec->pipe, kPipe);
      EXPECT_EQ(rec->pipeId, "00112233445566778899aabbccddeeff");
    }
  }
  fs.remove(dir / "daemon-token");
  writeRecord(cases[0].record);
  EXPECT_FALSE(readDaemonPipeRecord(dir.path(), 18473)) << "no token, no record";
}

TEST_F(RecordFiles, RecordsAreReadOnlyAsRegularFiles) {
  write("daemon-token", kToken);
  write("real.json", R"({"pipe":"\\\\.\\pipe\\corvane-00112233445566778899aabbccddeeff","port":18480})");
  ASSERT_EQ(::symlink((dir / "real.json").c_str(), (dir / "daemon-18473.json").c_str()), 0);
  EXPECT_FALSE(readDaemonPipeRecord(dir.path(), 18473));
  EXPECT_FALSE(readDaemonTcpPort(dir.path(), 18473));
  fs.createDirectories(dir / "daemon-18474.json");
  EXPECT_FALSE(readDaemonTcpPort(dir.path(), 18474));
  fs.rename(dir / "real.json", dir / "daemon-18475.json");
  EXPECT_EQ(readDaemonTcpPort(dir.path(), 18475), 18480);
  ASSERT_EQ(::symlink((dir / "daemon-token").c_str(), (dir / "token-link").c_str()), 0);
  EXPECT_FALSE(readDaemonToken(dir / "token-link"));
}

TEST_F(RecordFiles, RecordedPortRules) {
  struct Case {
    const char* port;
    std::optional<int> expected;
  };
  const Case cases[] = {{"18480", 18480}, {"1", 1}, {"65535", 65535}, {"0", std::nullopt},
                        {"65536", std::nullopt}, {"\"18480\"", std::nullopt}, {"18480.0", std::nullopt},
                        {"-1", std::nullopt}, {"18446744073709551615", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    writeRecord(std::string(R"({"port":)") + c.port + "}");
    EXPECT_EQ(readDaemonTcpPort(dir.path(), 18473), c.expected);
  }
}

TEST(DaemonDataDir, EnvironmentAndFallback) {
  FakeEnvironment env(std::map<std::string, std::string>{{"HOME", "/home/u"}});
  EXPECT_EQ(defaultDaemonDataDir(env), "/home/u/.corvane/cli/data");
  env.set("ADAPTER_DATA_DIR", "");
  EXPECT_EQ(defaultDaemonDataDir(env), "/home/u/.corvane/cli/data");
  env.set("ADAPTER_DATA_DIR", "/tmp/d");
  EXPECT_EQ(defaultDaemonDataDir(env), "/tmp/d");
  EXPECT_FALSE(defaultDaemonDataDir(FakeEnvironment()));
}

TEST(LocalMachineIdentity, EnvironmentThenFile) {
  FakeLoop loop;
  TempDir home;
  LocalFileSystem::instance().createDirectories(home / ".corvane");
  LocalFileSystem::instance().writeFile(home / ".corvane/computer-id", "  FEDCBA98-76543210\n");
  struct Case {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"variable wins", "ABCDEF01-23456789", "abcdef0123456789"},
      {"short variable falls back to the file", "0123456789abcde", "fedcba9876543210"},
      {"no variable", std::nullopt, "fedcba9876543210"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnvironment env(std::map<std::string, std::string>{{"HOME", home.path()}});
    if (c.env) env.set("ADAPTER_COMPUTER_ID", *c.env);
    LocalMachineIdentity identity(env);
    auto id = identity.computerId();
    loop.runUntilIdle();
    EXPECT_EQ(id.value(), c.expected);
  }
  FakeEnvironment empty;
  EXPECT_THROW(LocalMachineIdentity{empty}, std::logic_error);
}

}  // namespace
}  // namespace corvane
