#include "app/update/windows_desktop_updater.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "app/http/tcp_http_transport.h"
#include "app/platform/ascii_text.h"
#include "app/update/update_test_support.h"
#include "tools/fake_service/fake_update_feed.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace update_test;
namespace json = boost::json;

std::string hexSha256(const std::string& bytes) {
  unsigned char d[32];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
  return toLowerHex(std::string_view(reinterpret_cast<const char*>(d), n));
}

TEST(WindowsDesktopUpdater, VersionOrder) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {{"1.4.14-rc.1", "1.4.13", true},   {"1.4.13-beta.1", "1.4.13", false}, {"1.4.13-beta.1", "1.4.12", true},
               {"1.10.0", "1.9.0", true},         {"1.4", "1.3.0", false},           {"2.0.0", "", false},
               {"99999999999999999999.0.0", "1.0.0", false}};
  for (const Case& c : cases) EXPECT_EQ(semverGt(c.a, c.b), c.newer) << c.a << " > " << c.b;
}

TEST(WindowsDesktopUpdater, NewestEntryPerArchitecture) {
  auto entry = [](const char* version) {
    return json::object{{"version", version}, {"url", "https://x/a.zip"}, {"sha256", "ab"}, {"size", 10}};
  };
  struct Case {
    const char* what;
    json::object metadata;
    const char* architecture;
    std::optional<std::string> url;
  } cases[] = {
      {"x64 only on arm64", {{"desktop-windows-x64", entry("1.4.13")}}, "arm64", "x64"},
      {"tie on arm64 prefers arm64",
       {{"desktop-windows-x64", entry("1.4.13")}, {"desktop-windows-arm64", entry("1.4.13")}}, "arm64", "arm64"},
      {"newer x64 on arm64", {{"desktop-windows-x64", entry("1.4.14")}, {"desktop-windows-arm64", entry("1.4.13")}},
       "arm64", "x64"},
      {"x64 never reads arm64", {{"desktop-windows-arm64", entry("1.4.14")}}, "x64", std::nullopt},
      {"two-part version", {{"desktop-windows-x64", entry("1.4")}}, "x64", std::nullopt},
      {"build suffix", {{"desktop-windows-x64", entry("1.4.13+build")}}, "x64", std::nullopt},
      {"size as a string",
       {{"desktop-windows-x64", {{"version", "1.4.13"}, {"url", "u"}, {"sha256", "ab"}, {"size", "10"}}}}, "x64",
       std::nullopt},
  };
  for (Case& c : cases) {
    // Mark each entry's key in its url so the choice is visible.
    for (auto& [key, value] : c.metadata) {
      if (value.is_object() && value.as_object().contains("size") && value.as_object()["size"].is_int64()) {
        value.as_object()["url"] = key.ends_with("arm64") ? "arm64" : "x64";
      }
    }
    auto chosen = newestUpdateEntry(c.metadata, c.architecture);
    EXPECT_EQ(chosen ? std::optional<std::string>(chosen->url) : std::nullopt, c.url) << c.what;
  }
}

TEST(WindowsDesktopUpdater, DownloadAddressesMustBeHttps) {
  struct Case {
    const char* url;
    bool trusted;
  } cases[] = {{"https://example.org/a.zip", true}, {"http://example.org/a.zip", false},
               {"http://127.0.0.1:8080/a.zip", true}, {"ftp://example.org/a.zip", false}, {"not a url", false}};
  for (const Case& c : cases) EXPECT_EQ(trustedUpdateAddress(c.url), c.trusted) << c.url;
}

struct UpdaterFixture {
  FakeLoop loop;
  TempDir dir;
  fake::FakeService service{fake::FakeService::Options{.requireBearer = false}};
  fake::FakeUpdateFeed feed{service};
  std::string root = dir / "Corvane";
  std::vector<std::vector<std::string>> launched;
  std::vector<std::string> debugLines;
  std::vector<std::string> signatureChecks;
  bool refuseSignature = false;

  UpdaterFixture() {
    makeInstall(root, "1.4.12");
    LocalFileSystem::instance().createDirectories(dir / "tmp");
  }
  std::unique_ptr<WindowsDesktopUpdater> updater(std::string runningVersion = "1.4.12") {
    WindowsDesktopUpdaterOptions o;
    o.metadataUrl = feed.metadataUrl();
    o.runningVersion = std::move(runningVersion);
    o.runningExecutable = root + "/app/1.4.12/corvane-desktop.exe";
    o.transport = std::make_shared<TcpHttpTransport>();
    o.temporaryFolder = dir / "tmp";
    o.checkSignature = [this](std::string, std::string, std::string, std::string version) {
      signatureChecks.push_back(version);
      if (refuseSignature) return Future<void>::failed(UpdateRefused("not signed by us"));
      return readyVoid();
    };
    o.swapOperations.startDetached = [this](const std::string& program, const std::vector<std::string>& args) {
      std::vector<std::string> call{program};
      call.insert(call.end(), args.begin(), args.end());
      launched.push_back(call);
    };
    o.debugLine = [this](const std::string& l) { debugLines.push_back(l); };
    return std::make_unique<WindowsDesktopUpdater>(std::move(o));
  }
  // Publishes an archive for `version` and the metadata naming it.
  UpdateInfo publish(const std::string& version, std::string bytes, std::optional<int64_t> size = std::nullopt,
                     std::optional<std::string> sha = std::nullopt) {
    const std::string name = "corvane-desktop-" + version + ".zip";
    UpdateInfo info{version, feed.archiveUrl(name), sha.value_or(hexSha256(bytes)),
                    size.value_or(static_cast<int64_t>(bytes.size()))};
    feed.setArchive(name, std::move(bytes));
    json::object entry{{"version", info.version}, {"url", info.url}, {"sha256", info.sha256}, {"size", info.size}};
    feed.setMetadata(json::serialize(json::object{{"desktop-windows-x64", entry}}));
    return info;
  }
  template <class T>
  T await(Future<T> f) {
    EXPECT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
    return f.value();
  }
  size_t metadataRequests() { return service.receivedFor("GET", "/corvane/desktop/metadata.json").size(); }
};

TEST(WindowsDesktopUpdater, ChecksAgainstTheRunningVersion) {
  struct Case {
    const char* running;
    const char* offered;
    DesktopUpdateCheckStatus status;
  } cases[] = {{"1.4.12", "1.4.13", DesktopUpdateCheckStatus::available},
               {"1.4.13", "1.4.13-beta.1", DesktopUpdateCheckStatus::upToDate},
               {"1.4.13", "1.4.14-rc.1", DesktopUpdateCheckStatus::available},
               {"dev", "1.4.14", DesktopUpdateCheckStatus::failed},
               {"1.4.12", "1.4", DesktopUpdateCheckStatus::failed}};
  for (const Case& c : cases) {
    UpdaterFixture f;
    f.publish(c.offered, "zip");
    auto u = f.updater(c.running);
    EXPECT_EQ(f.await(u->check()).status, c.status) << c.running << " against " << c.offered;
  }
  UpdaterFixture f;
  f.feed.setMetadata("[1, 2]");
  auto u = f.updater();
  EXPECT_EQ(f.await(u->check()).status, DesktopUpdateCheckStatus::failed);
  ASSERT_FALSE(f.debugLines.empty());
  EXPECT_EQ(f.debugLines.back().rfind("DesktopUpdater.check: ", 0), 0u);
}

TEST(WindowsDesktopUpdater, ConcurrentChecksShareOneRequest) {
  UpdaterFixture f;
  f.publish("1.4.13", "zip");
  auto u = f.updater();
  auto first = u->check();
  auto second = u->check();
  EXPECT_EQ(f.await(first).status, DesktopUpdateCheckStatus::available);
  EXPECT_EQ(f.await(second).status, DesktopUpdateCheckStatus::available);
  EXPECT_EQ(f.metadataRequests(), 1u);
}

TEST(WindowsDesktopUpdater, PollsAtOnceAndEvery300Seconds) {
  UpdaterFixture f;
  f.publish("1.4.13", "zip");
  auto u = f.updater();
  std::vector<DesktopUpdateCheck> results;
  Timer timer = u->startChecking([&](DesktopUpdateCheck c) { results.push_back(c); });
  ASSERT_TRUE(f.loop.runUntil([&] { return results.size() == 1; }));
  f.loop.advance(std::chrono::seconds(299));
  f.loop.runUntilIdle();
  EXPECT_EQ(f.metadataRequests(), 1u);
  f.loop.advance(std::chrono::seconds(1));
  ASSERT_TRUE(f.loop.runUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(f.metadataRequests(), 2u);

  // Cancelled while a check runs: its result is dropped.
  f.loop.advance(std::chrono::seconds(300));
  timer.cancel();
  ASSERT_TRUE(f.loop.runUntil([&] { return f.metadataRequests() == 3; }));
  f.loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(results.size(), 2u);
}

TEST(WindowsDesktopUpdater, SizeAndDigestMismatchesAreDiscarded) {
  const std::string zip = buildZip(goodArchive("1.4.13"));
  struct Case {
    const char* what;
    std::optional<int64_t> size;
    std::optional<std::string> sha;
    std::string line;
  } cases[] = {
      {"one byte short in the metadata", static_cast<int64_t>(zip.size()) + 1, std::nullopt,
       "DesktopUpdater: unexpected download size for 1.4.13"},
      {"longer than the metadata says", static_cast<int64_t>(zip.size()) - 1, std::nullopt,
       "DesktopUpdater.downloadAndStage: "},
      {"upper-case digest", std::nullopt, [&] {
         std::string s = hexSha256(zip);
         for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return s;
       }(),
       "DesktopUpdater: sha256 mismatch for 1.4.13 \u2014 discarding download"},
  };
  for (const Case& c : cases) {
    UpdaterFixture f;
    UpdateInfo info = f.publish("1.4.13", zip, c.size, c.sha);
    auto u = f.updater();
    EXPECT_EQ(f.await(u->downloadAndStage(info, nullptr)), std::nullopt) << c.what;
    ASSERT_FALSE(f.debugLines.empty()) << c.what;
    EXPECT_EQ(f.debugLines.back().rfind(c.line, 0), 0u) << c.what << ": " << f.debugLines.back();
    EXPECT_TRUE(f.signatureChecks.empty()) << c.what;
    EXPECT_TRUE(LocalInstallFileSystem::instance().list(f.dir / "tmp").empty()) << c.what;
    EXPECT_EQ(readText(f.root + "/current"), "1.4.12\r\n");
  }
}

TEST(WindowsDesktopUpdater, EndToEndDownloadStageCommitAndRelaunch) {
  UpdaterFixture f;
  UpdateInfo info = f.publish("1.4.13", buildZip(goodArchive("1.4.13")));
  auto u = f.updater();
  DesktopUpdateCheck check = f.await(u->check());
  ASSERT_EQ(check.status, DesktopUpdateCheckStatus::available);
  ASSERT_EQ(check.update, info);

  std::vector<std::pair<int64_t, int64_t>> progress;
  auto staged = f.await(u->downloadAndStage(*check.update, [&](int64_t r, int64_t t) { progress.emplace_back(r, t); }));
  ASSERT_TRUE(staged) << (f.debugLines.empty() ? "" : f.debugLines.back());
  EXPECT_EQ(staged->installRoot, f.root);
  EXPECT_EQ(f.signatureChecks, std::vector<std::string>{"1.4.13"});
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(info.size, info.size));
  EXPECT_EQ(readText(f.root + "/current"), "1.4.12\r\n");

  EXPECT_TRUE(f.await(u->applyStaged(*staged, 777)));
  EXPECT_EQ(readText(f.root + "/current"), "1.4.13\r\n");
  EXPECT_EQ(readText(f.root + "/previous"), "1.4.12\r\n");
  EXPECT_EQ(readText(f.root + "/app/1.4.13/corvane-desktop.exe"), "desktop-1.4.13");
  EXPECT_EQ(f.launched, (std::vector<std::vector<std::string>>{{f.root + "/Corvane.exe", "--wait-pid", "777"}}));
  EXPECT_FALSE(LocalInstallFileSystem::instance().existsNoFollow(staged->folder));
}

TEST(WindowsDesktopUpdater, RefusedSignaturesAndForeignInstallRoots) {
  UpdaterFixture f;
  UpdateInfo info = f.publish("1.4.13", buildZip(goodArchive("1.4.13")));
  auto u = f.updater();
  f.refuseSignature = true;
  auto refused = u->downloadAndStage(info, nullptr);
  ASSERT_TRUE(f.loop.runUntil([&] { return refused.isComplete(); }));
  EXPECT_THROW(refused.value(), UpdateRefused);
  EXPECT_EQ(LocalInstallFileSystem::instance().list(f.root + "/app"), std::vector<std::string>{"1.4.12"});
  EXPECT_TRUE(LocalInstallFileSystem::instance().list(f.dir / "tmp").empty());

  f.refuseSignature = false;
  auto staged = f.await(u->downloadAndStage(info, nullptr));
  ASSERT_TRUE(staged);
  StagedUpdate foreign = *staged;
  foreign.installRoot = f.dir / "Elsewhere";
  EXPECT_FALSE(f.await(u->applyStaged(foreign, 1)));
  EXPECT_EQ(readText(f.root + "/current"), "1.4.12\r\n");
  EXPECT_TRUE(f.launched.empty());
}

}  // namespace
}  // namespace corvane
