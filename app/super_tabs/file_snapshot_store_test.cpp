#include "app/super_tabs/file_snapshot_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "app/core/failing_file_system.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

class SnapshotTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  TempDir tmp;
  FailingFileSystem fs;
  StoreSeams seams{&fs, &loop.clock(), 4242};

  FileSnapshotStore make(const std::string& name, bool isPrivate = false, std::string dir = "") {
    return FileSnapshotStore(name, {dir.empty() ? tmp / "snaps" : dir, isPrivate, seams});
  }
  template <class T>
  T await(Future<T> f) {
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    return f.value();
  }
  std::vector<std::string> files() {
    auto names = fs.list(tmp / "snaps");
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> temporaryWrites() {
    std::vector<std::string> out;
    for (const auto& e : fs.log) {
      if (e.rfind("append ", 0) == 0) out.push_back(baseName(e.substr(7)));
    }
    return out;
  }
};

TEST_F(SnapshotTest, ReadGivesExactlyWhatWasWritten) {
  auto store = make("corvane-stats");
  EXPECT_EQ(store.file(), tmp / "snaps/corvane-stats.json");
  EXPECT_EQ(await(store.read()), std::nullopt);
  for (std::string text : {"{\"version\":1}", "", "caf\xc3\xa9 \xe2\x80\x94\n\n"}) {
    await(store.write(text));
    EXPECT_EQ(await(store.read()), text);
  }
}

TEST_F(SnapshotTest, WritesLeaveNoTemporaryFileAndUseNamesPerProcessAndMoment) {
  for (bool isPrivate : {false, true}) {
    SCOPED_TRACE(isPrivate ? "private" : "not private");
    fs.log.clear();
    auto store = make("usage-ledger-x", isPrivate);
    await(store.write("a"));
    await(store.write("b"));
    EXPECT_EQ(files(), std::vector<std::string>{"usage-ledger-x.json"});
    auto names = temporaryWrites();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);  // the clock stands still, the names still differ
    for (const auto& n : names) {
      EXPECT_EQ(n.rfind("usage-ledger-x.json.4242.", 0), 0u) << n;
      EXPECT_TRUE(n.ends_with(".tmp")) << n;
    }
  }
}

TEST_F(SnapshotTest, AWriterCannotRenameAnotherWritersTemporaryFile) {
  auto first = make("view.a.b", true);
  auto second = make("view.a.b", true);
  bool nested = false;
  fs.failWhen = [&](std::string_view op, const std::string&) {
    if (op == "rename" && !nested) {
      nested = true;  // the second writer runs its whole write between the first's write and rename
      second.write("second");
    }
    return false;
  };
  await(first.write("first"));
  EXPECT_EQ(await(first.read()), "first");  // the last rename wins and nothing was lost on the way
  EXPECT_EQ(files(), std::vector<std::string>{"view.a.b.json"});
}

TEST_F(SnapshotTest, FailedWriteKeepsTheOldSnapshotAndReportsNothing) {
  struct Case {
    const char* name;
    std::string_view op;
    bool isPrivate;
  };
  const Case cases[] = {{"rename refused", "rename", false}, {"disk full", "append", false},
                        {"private rename refused", "rename", true}, {"private mode refused", "setMode", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs.failWhen = nullptr;
    auto store = make("s", c.isPrivate);
    await(store.write("old"));
    std::string op(c.op);
    fs.failWhen = [op](std::string_view o, const std::string& path) { return o == op && path.ends_with(".tmp"); };
    auto f = store.write("new");
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete() && !f.hasError());
    fs.failWhen = nullptr;
    EXPECT_EQ(await(store.read()), "old");
    EXPECT_EQ(files(), std::vector<std::string>{"s.json"});
  }
}

TEST_F(SnapshotTest, WriteIntoAFolderThatCannotBeCreatedChangesNothing) {
  fs.writeFile(tmp / "blocker", "x");
  auto store = make("s", false, tmp / "blocker/sub");
  auto f = store.write("text");
  loop.runUntilIdle();
  EXPECT_TRUE(f.isComplete() && !f.hasError());
  EXPECT_EQ(await(store.read()), std::nullopt);
  EXPECT_EQ(fs.readFile(tmp / "blocker"), "x");
}

TEST_F(SnapshotTest, PrivateSnapshotsMakeTheFolderPrivate) {
  fs.createDirectories(tmp / "snaps");
  ::chmod((tmp / "snaps").c_str(), 0755);
  await(make("v", true).write("x"));
  struct stat st{};
  ::stat((tmp / "snaps").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::stat((tmp / "snaps/v.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SnapshotTest, ClearDeletesAndIgnoresMissingFilesAndFileSystemFailures) {
  auto store = make("s");
  await(store.clear());
  await(store.write("x"));
  await(store.clear());
  EXPECT_EQ(await(store.read()), std::nullopt);
  await(store.write("y"));
  fs.failWhen = [](std::string_view op, const std::string&) { return op == "remove"; };
  auto f = store.clear();
  loop.runUntilIdle();
  EXPECT_TRUE(f.isComplete() && !f.hasError());
}

TEST_F(SnapshotTest, StoresWithTheSameNameAndFolderShareTheFile) {
  auto a = make("shared");
  auto b = make("shared");
  await(a.write("from a"));
  EXPECT_EQ(await(b.read()), "from a");
  await(b.clear());
  EXPECT_EQ(await(a.read()), std::nullopt);
}

TEST_F(SnapshotTest, UnreadableFileReadsAsMissing) {
  auto store = make("s");
  await(store.write("x"));
  fs.failWhen = [](std::string_view op, const std::string&) { return op == "read"; };
  EXPECT_EQ(await(store.read()), std::nullopt);
}

}  // namespace
}  // namespace corvane
