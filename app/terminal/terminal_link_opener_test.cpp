#include "app/terminal/terminal_link_opener.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

enum class Download { none, path, missing, cancelled, failed, thrown };

struct OpenCase {
  const char* name;
  std::string link;
  bool local = true;
  std::optional<std::string> folder{};
  bool windows = false;
  Download download = Download::none;
  bool launchOk = true;
  std::optional<std::string> message{};
  std::optional<std::string> launched{};  // the URI handed to the launcher
  std::optional<std::string> fetched{};   // the link handed to the download
};

TEST(TerminalLinkOpener, Decisions) {
  using O = TerminalLinkOpener;
  const OpenCase cases[] = {
      {.name = "web address", .link = "https://x.org/a?b", .launched = "https://x.org/a?b"},
      {.name = "web address of a remote agent", .link = "http://x.org/", .local = false, .launched = "http://x.org/"},
      {.name = "empty host", .link = "http:///a", .message = O::kNotSupported},
      {.name = "control character", .link = "https://x.org/\x1b[31m", .message = O::kNotSupported},
      {.name = "bad port", .link = "https://x.org:9x/", .message = O::kNotSupported},
      {.name = "the browser refuses", .link = "https://x.org/", .launchOk = false, .message = O::kNoDefaultApp,
       .launched = "https://x.org/"},
      {.name = "local absolute path", .link = "/srv/out/a b.png", .launched = "file:///srv/out/a%20b.png"},
      {.name = "local path missing", .link = "/srv/out/gone.png", .message = O::kNotOnThisComputer},
      {.name = "local relative path", .link = "out/shot.png", .folder = "/srv/proj",
       .launched = "file:///srv/proj/out/shot.png"},
      {.name = "local relative path, folder with a slash", .link = "shot.png", .folder = "/srv/proj/",
       .launched = "file:///srv/proj/shot.png"},
      {.name = "local relative path without a folder", .link = "out/shot.png", .message = O::kNoWorkingFolder},
      {.name = "local relative path, relative folder", .link = "out/shot.png", .folder = "proj",
       .message = O::kNoWorkingFolder},
      {.name = "home path", .link = "~/pics/a.png", .launched = "file:///home/me/pics/a.png"},
      {.name = "not a media file", .link = "/srv/out/notes.txt", .message = O::kNotMedia},
      {.name = "file URI on localhost", .link = "file://localhost/srv/out/a%20b.png",
       .launched = "file:///srv/out/a%20b.png"},
      {.name = "file URI on another host", .link = "file://box/srv/out/a.png", .message = O::kOtherMachine},
      {.name = "file URI on another host, remote agent", .link = "file://box/srv/out/a.png", .local = false,
       .message = O::kOtherMachine},
      {.name = "another scheme", .link = "ftp://x.org/a.png", .message = O::kNotSupported},
      {.name = "another scheme, remote agent", .link = "ftp://x.org/a.png", .local = false,
       .message = O::kNotSupported},
      {.name = "Windows drive path", .link = "C:\\out\\a.png", .windows = true,
       .launched = "file:///C:/out/a.png"},
      {.name = "Windows relative path", .link = "out\\a.png", .folder = "C:\\proj", .windows = true,
       .launched = "file:///C:/proj/out/a.png"},
      {.name = "Windows drive path off Windows", .link = "C:\\out\\a.png", .message = O::kNotSupported},
      {.name = "remote media path", .link = "out/a.png", .local = false, .download = Download::path,
       .launched = "file:///cache/a.png", .fetched = "out/a.png"},
      {.name = "remote file URI", .link = "file:///srv/a.mp4", .local = false, .download = Download::path,
       .launched = "file:///cache/a.png", .fetched = "file:///srv/a.mp4"},
      {.name = "remote text file", .link = "out/a.txt", .local = false, .message = O::kNotMedia},
      {.name = "remote download gone", .link = "out/a.png", .local = false, .download = Download::missing,
       .message = O::kDownloadGone, .fetched = "out/a.png"},
      {.name = "remote download cancelled", .link = "out/a.png", .local = false, .download = Download::cancelled,
       .fetched = "out/a.png"},
      {.name = "remote download fails", .link = "out/a.png", .local = false, .download = Download::failed,
       .message = "The file is too large to preview.", .fetched = "out/a.png"},
      {.name = "remote download throws", .link = "out/a.png", .local = false, .download = Download::thrown,
       .message = O::kOpenFailed, .fetched = "out/a.png"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    std::vector<std::string> launched;
    const std::set<std::string> files = {"/srv/out/a b.png", "/srv/proj/out/shot.png", "/srv/proj/shot.png",
                                         "/home/me/pics/a.png", "/cache/a.png", "C:\\out\\a.png",
                                         "C:\\proj\\out\\a.png"};
    TerminalLinkOpener opener({.launch =
                                   [&](std::string uri) {
                                     launched.push_back(uri);
                                     return Future<bool>::ready(c.launchOk);
                                   },
                               .exists = [&](const std::string& p) { return files.contains(p); },
                               .home = "/home/me",
                               .windowsPaths = c.windows});
    std::vector<std::string> fetched;
    auto download = [&](const std::string& link) -> Future<std::string> {
      fetched.push_back(link);
      switch (c.download) {
        case Download::path: return Future<std::string>::ready("/cache/a.png");
        case Download::missing: return Future<std::string>::ready("/cache/gone.png");
        case Download::cancelled: return Future<std::string>::failed(RemoteMediaCancelled());
        case Download::failed: return Future<std::string>::failed(RemoteMediaException("The file is too large to preview."));
        case Download::thrown: return Future<std::string>::failed(std::runtime_error("disk"));
        case Download::none: break;
      }
      return Future<std::string>::failed(std::logic_error("no download expected"));
    };
    Future<std::optional<std::string>> result =
        opener.open(c.link, download, [] { return false; }, c.local, c.folder);
    loop.runUntilIdle();
    ASSERT_TRUE(result.isComplete());
    EXPECT_EQ(result.value(), c.message);
    EXPECT_EQ(launched, c.launched ? std::vector<std::string>{*c.launched} : std::vector<std::string>{});
    EXPECT_EQ(fetched, c.fetched ? std::vector<std::string>{*c.fetched} : std::vector<std::string>{});
  }
}

// An answer no longer wanted after the download shows nothing and opens nothing.
TEST(TerminalLinkOpener, CancelledAfterDownload) {
  FakeLoop loop;
  int launches = 0;
  TerminalLinkOpener opener({.launch =
                                 [&](std::string) {
                                   ++launches;
                                   return Future<bool>::ready(true);
                                 },
                             .exists = [](const std::string&) { return true; }});
  bool cancelled = false;
  Completer<std::string> download;
  Future<std::optional<std::string>> result = opener.open(
      "out/a.png", [&](const std::string&) { return download.future(); }, [&] { return cancelled; }, false,
      std::nullopt);
  loop.runUntilIdle();
  cancelled = true;
  download.complete("/cache/a.png");
  loop.runUntilIdle();
  ASSERT_TRUE(result.isComplete());
  EXPECT_EQ(result.value(), std::nullopt);
  EXPECT_EQ(launches, 0);
}

}  // namespace
}  // namespace corvane
