#include "app/logging/daily_log_file.h"

#include <gtest/gtest.h>

#include "app/logging/log_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using testing::AppendCall;
using testing::utcTime;

size_t lineCount(const std::string& data) { return std::count(data.begin(), data.end(), '\n'); }

class DailyLogFileTest : public ::testing::Test {
 protected:
  explicit DailyLogFileTest(WallTime start = utcTime(2025, 3, 15, 12, 0, 0)) : loop_(start) {}

  std::string folder() const { return tmp_ / "logs"; }
  std::string today() const { return folder() + "/app-20250315.log"; }
  std::string fileText(const std::string& path) const { return fs_.readFile(path).value_or(""); }

  testing::PinUtc utc_;
  TempDir tmp_;
  FakeLoop loop_;
  testing::RecordingFileSystem fs_;
  DailyLogFile file_{folder(), "app", loop_, fs_};
};

TEST_F(DailyLogFileTest, BufferLimits) {
  struct Case {
    std::string name;
    std::vector<size_t> lengths;  // buffered lines, in order
    Duration wait;
    std::vector<size_t> linesPerAppend;
  };
  auto repeat = [](size_t n, size_t len) { return std::vector<size_t>(n, len); };
  std::vector<size_t> overflow = {40000, 30000};
  const Case cases[] = {
      {"255 lines wait", repeat(255, 10), 0s, {}},
      {"the 256th line writes all", repeat(256, 10), 0s, {256}},
      {"257 lines: one batch, one waiting", repeat(257, 10), 0s, {256}},
      {"reaching 65,536 characters", {32767, 32767}, 0s, {2}},
      {"a line that would overflow writes the buffer first", overflow, 0s, {1}},
      {"65,535 characters are written at once", {65535}, 0s, {1}},
      {"65,534 characters are buffered", {65534}, 0s, {}},
      {"written 1 s after the first line", {10, 10}, 1s, {2}},
      {"not before the second has passed", {10}, 999ms, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::RecordingFileSystem fs;
    DailyLogFile file(dir / "logs", "app", loop_, fs);
    for (size_t len : c.lengths) file.append(std::string(len, 'x'), {.buffered = true});
    loop_.advance(c.wait);
    std::vector<size_t> batches;
    for (const auto& a : fs.appends) batches.push_back(lineCount(a.data));
    EXPECT_EQ(batches, c.linesPerAppend);
    file.flush();  // leaves the loop without a pending timer for the next case
  }
}

TEST_F(DailyLogFileTest, UnbufferedLineCarriesTheBufferInOrder) {
  file_.append("d1", {.buffered = true});
  file_.append("d2", {.buffered = true});
  file_.append("i1");
  file_.append("e1", {.buffered = true, .durable = true});
  file_.append("d3", {.buffered = true});
  file_.append("e2", {.durable = true});
  EXPECT_EQ(fs_.appends, (std::vector<AppendCall>{{today(), "d1\nd2\ni1\n", false},
                                                   {today(), "e1\n", true},
                                                   {today(), "d3\ne2\n", true}}));
  loop_.advance(5s);  // the timer was cancelled by the flush
  EXPECT_EQ(fs_.appends.size(), 3u);
}

TEST_F(DailyLogFileTest, DurableFlushPushesEarlierPlainAppends) {
  file_.flush(true);
  EXPECT_TRUE(fs_.appends.empty());  // nothing pending, nothing written

  file_.append("plain");
  file_.flush(true);
  file_.flush(true);
  EXPECT_EQ(fs_.appends,
            (std::vector<AppendCall>{{today(), "plain\n", false}, {today(), "", true}}));

  file_.append("durable", {.durable = true});
  file_.flush(true);
  EXPECT_EQ(fs_.appends.size(), 3u);
  EXPECT_EQ(fileText(today()), "plain\ndurable\n");
}

TEST_F(DailyLogFileTest, LinesAreRedacted) {
  file_.append("run --token abc123", {.buffered = true});
  file_.append("Authorization: Bearer abcdefgh12345");
  EXPECT_EQ(fileText(today()), "run --token <redacted>\nAuthorization: Bearer <redacted>\n");
}

TEST_F(DailyLogFileTest, FailuresLoseTheLineAndTheNextCallTriesAgain) {
  fs_.failFolders = true;
  file_.append("lost");
  file_.append("lost too", {.buffered = true});
  file_.flush(true);
  fs_.failFolders = false;
  file_.append("kept");
  EXPECT_EQ(fileText(today()), "kept\n");

  fs_.failWrites = true;
  EXPECT_NO_THROW(file_.append("x", {.durable = true}));
  EXPECT_NO_THROW(file_.flush(true));
}

TEST(AppendLog, RefusesAPathWithANulByte) {
  TempDir tmp;
  std::string path = tmp / "a";
  path += '\0';
  path += "b";
  try {
    appendLog(LocalFileSystem::instance(), path, "x");
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "path: Contains a NUL byte");
  }
  EXPECT_THROW(appendDurableLog(LocalFileSystem::instance(), path, "x"), std::invalid_argument);
}

class DailyLogFileAtMidnight : public DailyLogFileTest {
 protected:
  DailyLogFileAtMidnight() : DailyLogFileTest(utcTime(2025, 3, 14, 23, 59, 59, 900)) {}
};

TEST_F(DailyLogFileAtMidnight, BufferedLinesLandInTheFileOfTheirDay) {
  file_.append("late", {.buffered = true});
  loop_.advance(200ms);  // 00:00:00.100, before the flush timer
  file_.append("early", {.buffered = true});
  EXPECT_EQ(fileText(folder() + "/app-20250314.log"), "late\n");
  file_.flush();
  EXPECT_EQ(fileText(today()), "early\n");
}

TEST_F(DailyLogFileTest, PrunesItsOwnFilesOlderThan14Days) {
  fs_.createDirectories(folder());
  for (const char* name : {"app-20250228.log", "app-20250301.log", "app-2025031.log", "app-latest.log",
                           "cli-20240101.log", "app-2025022x.log"}) {
    fs_.writeFile(folder() + "/" + name, "old\n");
  }
  fs_.createDirectories(folder() + "/app-20240101.log");

  file_.append("buffered", {.buffered = true});
  EXPECT_TRUE(fs_.exists(folder() + "/app-20250228.log"));  // nothing written yet, no pruning
  file_.flush();

  auto names = fs_.list(folder());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app-20240101.log", "app-2025022x.log", "app-20250301.log",
                                             "app-2025031.log", "app-20250315.log", "app-latest.log",
                                             "cli-20240101.log"}));

  // Once per day: an old file that appears later stays until the next day's first write.
  fs_.writeFile(folder() + "/app-20250101.log", "old\n");
  file_.append("again");
  EXPECT_TRUE(fs_.exists(folder() + "/app-20250101.log"));
  loop_.setWall(utcTime(2025, 3, 16, 8, 0, 0));
  file_.append("tomorrow");
  EXPECT_FALSE(fs_.exists(folder() + "/app-20250101.log"));
  EXPECT_FALSE(fs_.exists(folder() + "/app-20250301.log"));
}

TEST(DailyLogFileFolder, LogsLieBesideTheStateFolder) {
  EXPECT_EQ(DailyLogFile::defaultDirectory("/home/u/.corvane/desktop-app-v2"), "/home/u/.corvane/logs");
}

}  // namespace
}  // namespace corvane
