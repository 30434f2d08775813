#include "app/terminal/remote_media_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/e2ee/base64.h"
#include "app/platform/file_system.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;
namespace stdfs = std::filesystem;

const std::string kRev(64, 'a');
constexpr int64_t kChunk = RemoteMediaChunk::kChunkBytes;

std::string mediaContent(int64_t size) {
  std::string s(size_t(size), '\0');
  for (int64_t i = 0; i < size; ++i) s[size_t(i)] = char((i * 7 + i / 131) & 0xFF);
  return s;
}

std::string encode(std::string_view bytes) {
  return base64Encode(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

json::object chunkReply(const std::string& content, int64_t offset, std::string name = "shot.png",
                        std::string revision = kRev) {
  int64_t n = std::min<int64_t>(int64_t(content.size()) - offset, kChunk);
  return json::object{{"media", true},
                      {"offset", offset},
                      {"filename", name},
                      {"totalBytes", int64_t(content.size())},
                      {"revision", revision},
                      {"contentBase64", encode(std::string_view(content).substr(size_t(offset), size_t(n)))}};
}

// The daemon's side: answers each request when told, and records them.
struct FakeMediaDaemon {
  std::string content;
  std::string name = "shot.png";
  struct Request {
    int64_t offset;
    std::optional<std::string> revision;
    Completer<json::object> reply;
  };
  std::vector<Request> requests;
  size_t answered = 0;
  // Replaces the reply of one offset.
  std::function<json::object(int64_t offset, json::object reply)> alter;

  RemoteMediaDownloader::Fetch fetch() {
    return [this](int64_t offset, const std::optional<std::string>& revision) {
      requests.push_back({offset, revision, {}});
      return requests.back().reply.future();
    };
  }
  size_t inFlight() const { return requests.size() - answered; }
  void answerAll() {
    while (answered < requests.size()) {
      Request& r = requests[answered++];
      json::object reply = chunkReply(content, r.offset, name);
      if (alter) reply = alter(r.offset, std::move(reply));
      r.reply.complete(std::move(reply));
    }
  }
};

std::vector<std::string> previewFolders(const std::string& cache) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(cache, ec)) out.push_back(e.path().filename().string());
  return out;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct MediaRun {
  FakeLoop loop;
  TempDir state;
  FakeMediaDaemon daemon;
  std::shared_ptr<MediaDownloadCancellation> token = std::make_shared<MediaDownloadCancellation>();
  std::vector<RemoteMediaProgress> progress;
  std::vector<size_t> batches;  // requests in flight each time the loop went idle
  Future<std::string> result;

  std::string cache() const { return state.path() + "/media-previews"; }
  void start() {
    RemoteMediaDownloader downloader(state.path());
    result = downloader.download(token, [this](const RemoteMediaProgress& p) { progress.push_back(p); },
                                 daemon.fetch());
  }
  // Starts and answers the first chunk: the download folder exists and the
  // first batch is in flight.
  void startPastTheFirstChunk() {
    start();
    loop.runUntilIdle();
    daemon.answerAll();
    loop.runUntilIdle();
  }
  // Answers every batch until the download ends.
  void finish() {
    loop.runUntilIdle();
    while (daemon.inFlight() > 0) {
      batches.push_back(daemon.inFlight());
      daemon.answerAll();
      loop.runUntilIdle();
    }
  }
  std::string failure() {
    EXPECT_TRUE(result.isComplete());
    try {
      result.value();
    } catch (const RemoteMediaException& e) {
      return e.what();
    } catch (const RemoteMediaCancelled&) {
      return "cancelled";
    }
    return "";
  }
};

TEST(RemoteMediaDownload, ChunksAndBatches) {
  struct Case {
    const char* name;
    int64_t size;
    std::vector<size_t> batches;
  };
  const Case cases[] = {
      {"one byte", 1, {1}},
      {"exactly one chunk", kChunk, {1}},
      {"one byte over a chunk", kChunk + 1, {1, 1}},
      {"five chunks", 5 * kChunk, {1, 4}},
      {"ten chunks", 10 * kChunk, {1, 4, 4, 1}},
      {"ten chunks and a bit", 10 * kChunk + 3, {1, 4, 4, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaRun run;
    run.daemon.content = mediaContent(c.size);
    run.start();
    run.finish();
    ASSERT_TRUE(run.result.isComplete());
    ASSERT_FALSE(run.result.hasError()) << run.failure();
    EXPECT_EQ(run.batches, c.batches);
    std::string path = run.result.value();
    EXPECT_EQ(baseName(path), "shot.png");
    EXPECT_EQ(parentPath(parentPath(path)), run.cache());
    EXPECT_TRUE(baseName(parentPath(path)).starts_with("preview-"));
    EXPECT_EQ(readAll(path), run.daemon.content);
    EXPECT_EQ(previewFolders(parentPath(path)), std::vector<std::string>{"shot.png"});
    // Offsets in order; every request after the first names the revision.
    for (size_t i = 0; i < run.daemon.requests.size(); ++i) {
      EXPECT_EQ(run.daemon.requests[i].offset, int64_t(i) * kChunk);
      EXPECT_EQ(run.daemon.requests[i].revision, i == 0 ? std::nullopt : std::optional(kRev));
    }
    ASSERT_EQ(run.progress.size(), run.daemon.requests.size());
    for (size_t i = 0; i < run.progress.size(); ++i) {
      EXPECT_EQ(run.progress[i], (RemoteMediaProgress{"shot.png", std::min<int64_t>((int64_t(i) + 1) * kChunk, c.size),
                                                      c.size}));
    }
  }
}

TEST(RemoteMediaDownload, LastChunkOfOneByteIsFourCharacters) {
  std::string content = mediaContent(kChunk + 1);
  EXPECT_EQ(json::value_to<std::string>(chunkReply(content, kChunk)["contentBase64"]).size(), 4u);
  EXPECT_EQ(RemoteMediaChunk::parse(chunkReply(content, kChunk), kChunk).bytes, content.substr(size_t(kChunk)));
}

TEST(RemoteMediaDownload, ReplyRules) {
  using C = RemoteMediaChunk;
  const std::string content = mediaContent(kChunk + 10);
  const json::object good = chunkReply(content, 0);
  const C first = C::parse(good, 0);
  const json::object goodSecond = chunkReply(content, kChunk);
  struct Case {
    const char* name;
    std::function<void(json::object&)> change;
    const char* sentence;
    bool second = false;
  };
  auto set = [](const char* key, const auto& raw) {
    json::value v = json::value_from(raw);
    return [key, v](json::object& o) { o[key] = v; };
  };
  const Case cases[] = {
      {"a good first chunk", [](json::object&) {}, nullptr},
      {"a good second chunk", [](json::object&) {}, nullptr, true},
      {"media false", set("media", false), C::kInvalid},
      {"media missing", [](json::object& o) { o.erase("media"); }, C::kInvalid},
      {"media as a number", set("media", 1), C::kInvalid},
      {"another offset", set("offset", 1), C::kInvalid},
      {"offset as text", set("offset", "0"), C::kInvalid},
      {"offset as a fraction", set("offset", 0.0), C::kInvalid},
      {"name with a slash", set("filename", "a/shot.png"), C::kInvalid},
      {"name with a backslash", set("filename", "a\\shot.png"), C::kInvalid},
      {"name with a control character", set("filename", "a\x01.png"), C::kInvalid},
      {"name with delete", set("filename", "a\x7f.png"), C::kInvalid},
      {"empty name", set("filename", ""), C::kInvalid},
      {"name that is not media", set("filename", "notes.txt"), C::kInvalid},
      {"name of 256 characters", set("filename", std::string(252, 'a') + ".png"), C::kInvalid},
      {"name of 255 characters", set("filename", std::string(251, 'a') + ".png"), C::kChanged},
      {"name of 255 accented characters", set("filename", [] {
         std::string s;
         for (int i = 0; i < 251; ++i) s += "\xc3\xa9";
         return s + ".png";
       }()), C::kChanged},
      {"total zero", set("totalBytes", 0), C::kInvalid},
      {"total over 512 MiB", set("totalBytes", C::kMaxBytes + 1), C::kInvalid},
      {"total at the offset", set("totalBytes", kChunk), C::kInvalid, true},
      {"revision in capitals", set("revision", std::string(64, 'A')), C::kInvalid},
      {"revision too short", set("revision", std::string(63, 'a')), C::kInvalid},
      {"content not a multiple of four", set("contentBase64", "abc"), C::kInvalid},
      {"content missing", [](json::object& o) { o.erase("contentBase64"); }, C::kInvalid},
      {"other revision", set("revision", std::string(64, 'b')), C::kChanged, true},
      {"other total", set("totalBytes", kChunk + 11), C::kChanged, true},
      {"other name", set("filename", "other.png"), C::kChanged, true},
      {"content too short", set("contentBase64", "AAAA"), C::kIncomplete},
      {"content that does not decode", set("contentBase64", std::string(16, '!')), C::kIncomplete, true},
      {"content of the wrong length in bytes", set("contentBase64", "AAAAAAAAAAAAAAA="), C::kIncomplete, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::object reply = c.second ? goodSecond : good;
    c.change(reply);
    const int64_t offset = c.second ? kChunk : 0;
    // The length rules are judged against a first chunk only where the
    // comparison is the point; a lone name case is then "changed".
    const bool compare = c.second || (c.sentence && std::string(c.sentence) == C::kChanged);
    try {
      C chunk = C::parse(reply, offset, compare ? &first : nullptr);
      EXPECT_EQ(c.sentence, nullptr);
      EXPECT_EQ(chunk.bytes, content.substr(size_t(offset), c.second ? 10 : size_t(kChunk)));
    } catch (const RemoteMediaException& e) {
      ASSERT_NE(c.sentence, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.sentence);
    }
  }
}

TEST(RemoteMediaDownload, FinalNames) {
  const std::string accented = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "\xc3\xa9";
    return s;
  }();
  const std::pair<std::string, std::string> cases[] = {
      {"shot.png", "shot.png"},
      {"a:b?.png", "a_b_.png"},
      {"*\"<>|.gif", "_____.gif"},
      {std::string(226, 'a') + ".mp4", "preview.mp4"},
      {std::string(196, 'a') + ".mp4", std::string(196, 'a') + ".mp4"},
      {std::string(197, 'a') + ".mp4", "preview.mp4"},
      {accented + ".png", "preview.png"},
      {std::string(210, 'a'), "preview"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(mediaPreviewFileName(in), out) << in;
}

TEST(RemoteMediaDownload, SavesUnderTheFinalName) {
  MediaRun run;
  run.daemon.content = mediaContent(20);
  run.daemon.name = "a:b?.png";
  run.start();
  run.finish();
  ASSERT_FALSE(run.result.hasError()) << run.failure();
  EXPECT_EQ(baseName(run.result.value()), "a_b_.png");
  EXPECT_EQ(run.progress.back().filename, "a:b?.png");
}

TEST(RemoteMediaDownload, FailuresRemoveTheFolder) {
  struct Case {
    const char* name;
    std::function<json::object(int64_t, json::object)> alter;
    std::string sentence;
  };
  const Case cases[] = {
      {"file changes between chunks",
       [](int64_t offset, json::object r) {
         if (offset == 3 * kChunk) r["revision"] = std::string(64, 'c');
         return r;
       },
       RemoteMediaChunk::kChanged},
      {"size changes between chunks",
       [](int64_t offset, json::object r) {
         if (offset > 0) r["totalBytes"] = 9 * kChunk;
         return r;
       },
       RemoteMediaChunk::kChanged},
      {"reply for another offset",
       [](int64_t offset, json::object r) {
         if (offset == 5 * kChunk) r["offset"] = 4 * kChunk;
         return r;
       },
       RemoteMediaChunk::kInvalid},
      {"a truncated chunk",
       [](int64_t offset, json::object r) {
         if (offset == 9 * kChunk) r["contentBase64"] = "AAAA";
         return r;
       },
       RemoteMediaChunk::kIncomplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaRun run;
    run.daemon.content = mediaContent(10 * kChunk);
    run.daemon.alter = c.alter;
    run.start();
    run.finish();
    EXPECT_EQ(run.failure(), c.sentence);
    EXPECT_TRUE(previewFolders(run.cache()).empty());
  }
}

TEST(RemoteMediaDownload, DaemonRefusalPassesThroughUnchanged) {
  MediaRun run;
  run.daemon.content = mediaContent(3 * kChunk);
  run.startPastTheFirstChunk();
  ASSERT_EQ(run.daemon.inFlight(), 2u);
  run.daemon.requests[1].reply.fail(RemoteMediaException("The agent is gone."));
  run.daemon.requests[2].reply.complete(chunkReply(run.daemon.content, 2 * kChunk));
  run.daemon.answered = 3;
  run.loop.runUntilIdle();
  EXPECT_EQ(run.failure(), "The agent is gone.");
  EXPECT_TRUE(previewFolders(run.cache()).empty());
}

TEST(RemoteMediaDownload, FirstChunkRefusalMakesNoCache) {
  MediaRun run;
  run.daemon.content = mediaContent(10);
  run.start();
  run.loop.runUntilIdle();
  run.daemon.requests[0].reply.fail(RemoteMediaException("This file is too large to preview."));
  run.daemon.answered = 1;
  run.loop.runUntilIdle();
  EXPECT_EQ(run.failure(), "This file is too large to preview.");
  EXPECT_FALSE(stdfs::exists(run.cache()));
}

TEST(RemoteMediaDownload, CancelDuringABatchEndsSilently) {
  MediaRun run;
  run.daemon.content = mediaContent(10 * kChunk);
  run.startPastTheFirstChunk();
  ASSERT_EQ(run.daemon.inFlight(), 4u);
  ASSERT_EQ(previewFolders(run.cache()).size(), 1u);
  run.token->cancel();
  run.loop.runUntilIdle();
  EXPECT_EQ(run.failure(), "cancelled");
  EXPECT_TRUE(previewFolders(run.cache()).empty());
  // Late replies change nothing.
  run.daemon.answerAll();
  run.loop.runUntilIdle();
  EXPECT_EQ(run.daemon.requests.size(), 5u);
  EXPECT_EQ(run.token->waiting(), 0u);
}

TEST(RemoteMediaDownload, CancelBeforeStartingFetchesNothing) {
  MediaRun run;
  run.daemon.content = mediaContent(10);
  run.token->cancel();
  run.start();
  run.loop.runUntilIdle();
  EXPECT_EQ(run.failure(), "cancelled");
  EXPECT_TRUE(run.daemon.requests.empty());
}

TEST(RemoteMediaDownload, CacheThatIsALinkIsRefused) {
  MediaRun run;
  TempDir elsewhere;
  stdfs::create_directory_symlink(elsewhere.path(), run.cache());
  run.daemon.content = mediaContent(10);
  run.start();
  run.finish();
  EXPECT_EQ(run.failure(), RemoteMediaDownloader::kCacheRefused);
  EXPECT_TRUE(previewFolders(elsewhere.path()).empty());
}

TEST(RemoteMediaDownload, CacheThatCannotBeMadeCannotSave) {
  MediaRun run;
  std::ofstream(run.cache()) << "x";
  run.daemon.content = mediaContent(10);
  run.start();
  run.finish();
  EXPECT_EQ(run.failure(), RemoteMediaDownloader::kCouldNotSave);
}

TEST(MediaDownloadCancellation, WaitsAndWakes) {
  FakeLoop loop;
  auto token = std::make_shared<MediaDownloadCancellation>();
  Completer<int> op;
  Future<int> waited = token->wait(op.future());
  EXPECT_EQ(token->waiting(), 1u);
  op.complete(5);
  loop.runUntilIdle();
  ASSERT_TRUE(waited.isComplete());
  EXPECT_EQ(waited.value(), 5);
  EXPECT_EQ(token->waiting(), 0u);

  Completer<int> slow;
  Future<int> pending = token->wait(slow.future());
  EXPECT_NO_THROW(token->check());
  token->cancel();
  EXPECT_TRUE(pending.isComplete());
  EXPECT_THROW(pending.value(), RemoteMediaCancelled);
  EXPECT_THROW(token->check(), RemoteMediaCancelled);
  token->cancel();
  // The operation finishing later loses.
  slow.fail(RemoteMediaException("late"));
  loop.runUntilIdle();
  EXPECT_THROW(pending.value(), RemoteMediaCancelled);

  Completer<int> after;
  Future<int> refused = token->wait(after.future());
  EXPECT_TRUE(refused.isComplete());
  EXPECT_THROW(refused.value(), RemoteMediaCancelled);
  EXPECT_EQ(token->waiting(), 0u);
}

// A finished preview folder of `bytes` (a sparse file) changed `age` ago.
std::string makePreview(const std::string& cache, const std::string& name, int64_t bytes, WallTime now,
                        std::chrono::seconds age) {
  std::string folder = cache + "/" + name;
  stdfs::create_directories(folder);
  std::ofstream(folder + "/a.png").close();
  stdfs::resize_file(folder + "/a.png", uintmax_t(bytes));
  auto t = std::chrono::duration_cast<std::chrono::seconds>((now - age).time_since_epoch()).count();
  struct timespec times[2] = {{t, 0}, {t, 0}};
  EXPECT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  return folder;
}

TEST(RemoteMediaDownload, PruningKeepsTheCacheSmall) {
  constexpr int64_t MiB = 1 << 20;
  const WallTime now = FakeClock::defaultWallStart();
  using std::chrono::seconds;
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> previews;  // MiB, age in seconds, oldest listed anywhere
    int64_t incoming;
    std::vector<int> kept;  // indexes into previews
  };
  const Case cases[] = {
      {"900 MiB of recent previews and 200 MiB incoming",
       {{100, 900}, {100, 800}, {100, 700}, {100, 600}, {100, 500}, {100, 400}, {100, 300}, {100, 200}, {100, 100}},
       200 * MiB,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"listed out of age order",
       {{300, 100}, {300, 900}, {300, 500}},
       200 * MiB,
       {0, 2}},
      {"older than a day", {{1, 86401}, {1, 86399}}, 1, {1}},
      {"a download over the limit alone deletes everything", {{1, 10}, {1, 5}}, 1025 * MiB, {}},
      {"nothing to do", {{10, 10}}, 10, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string cache = dir.path();
    std::vector<std::string> folders;
    for (size_t i = 0; i < c.previews.size(); ++i) {
      folders.push_back(makePreview(cache, "preview-" + std::to_string(i), c.previews[i].first * MiB, now,
                                    seconds(c.previews[i].second)));
    }
    pruneMediaPreviews(cache, c.incoming, now);
    std::vector<int> kept;
    for (size_t i = 0; i < folders.size(); ++i) {
      if (stdfs::exists(folders[i])) kept.push_back(int(i));
    }
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(RemoteMediaDownload, PruningLeavesWhatIsNotAFinishedPreview) {
  const WallTime now = FakeClock::defaultWallStart();
  const auto old = std::chrono::seconds(200000);
  TempDir dir, outside;
  std::string cache = dir.path();
  std::string other = makePreview(cache, "keep-me", 10, now, old);
  std::string target = makePreview(outside.path(), "preview-target", 10, now, old);
  stdfs::create_directory_symlink(target, cache + "/preview-link");
  std::ofstream(cache + "/preview-file").close();
  // A download running in another pane keeps its folder while an old one goes.
  MediaRun run;
  std::string stale = makePreview(run.cache(), "preview-stale", 10, now, old);
  run.daemon.content = mediaContent(2 * kChunk);
  run.startPastTheFirstChunk();
  EXPECT_FALSE(stdfs::exists(stale));
  auto running = previewFolders(run.cache());
  ASSERT_EQ(running.size(), 1u);
  std::string runningFolder = run.cache() + "/" + running[0];
  ::utimensat(AT_FDCWD, runningFolder.c_str(),
              std::array<timespec, 2>{timespec{0, 0}, timespec{0, 0}}.data(), AT_SYMLINK_NOFOLLOW);
  pruneMediaPreviews(run.cache(), 0, now);
  pruneMediaPreviews(cache, 0, now);
  EXPECT_TRUE(stdfs::exists(runningFolder));
  EXPECT_TRUE(stdfs::exists(other));
  EXPECT_TRUE(stdfs::exists(target));
  EXPECT_TRUE(stdfs::is_symlink(cache + "/preview-link"));
  EXPECT_TRUE(stdfs::exists(cache + "/preview-file"));
  run.finish();
  EXPECT_FALSE(run.result.hasError()) << run.failure();
}

}  // namespace
}  // namespace corvane
