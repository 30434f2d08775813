#include "app/core/corvane_file_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "app/core/failing_file_system.h"
#include "app/core/home_dir.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

unsigned modeOf(const std::string& p) {
  struct stat st{};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

class StoreTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  TempDir tmp;
  FailingFileSystem fs;
  StoreSeams seams{&fs, &loop.clock(), 4242};
  std::string dir = tmp / "state";
  CorvaneFileStore store{dir, seams};

  template <class T>
  T await(Future<T> f) {
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    return f.value();
  }
  // The failure of `f` as text; empty when it succeeded.
  template <class T>
  std::string failureOf(Future<T> f) {
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    if (!f.hasError()) return "";
    try {
      std::rethrow_exception(f.error());
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  std::string stateText() { return fs.readFile(store.stateFile()).value_or("<missing>"); }
  void putState(const std::string& text) {
    fs.createDirectories(dir);
    fs.writeFile(store.stateFile(), text);
  }
  std::vector<std::string> files() {
    auto names = fs.list(dir);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(StoreTest, NoDocumentReadsEmptyAndCreatesOnlyFolderAndLock) {
  EXPECT_EQ(await(store.read("a")), std::nullopt);
  EXPECT_TRUE(await(store.keys()).empty());
  StoredValues many = await(store.readMany({"a", "b"}));
  EXPECT_EQ(many.entries, (std::vector<StoredValue>{{"a", std::nullopt}, {"b", std::nullopt}}));
  EXPECT_EQ(files(), std::vector<std::string>{"state.lock"});
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(dir + "/state.lock"), 0600u);
}

TEST_F(StoreTest, ReadManyOfNoKeysAnswersAtOnceWithoutTouchingTheDisk) {
  auto f = store.readMany({});
  EXPECT_TRUE(f.isComplete());
  EXPECT_TRUE(f.value().entries.empty());
  EXPECT_FALSE(fs.exists(dir));
}

TEST_F(StoreTest, ReadManyAnswersEachKeyOnceInRequestOrder) {
  await(store.write("b", "2"));
  await(store.write("a", "1"));
  StoredValues many = await(store.readMany({"a", "x", "a", "b"}));
  EXPECT_EQ(many.entries, (std::vector<StoredValue>{{"a", "1"}, {"x", std::nullopt}, {"b", "2"}}));
  EXPECT_EQ(many.get("b"), "2");
  EXPECT_FALSE(many.contains("y"));
}

TEST_F(StoreTest, RewriteKeepsKeyOrderAndWritesTwoSpaceIndentedText) {
  await(store.write("b", "1"));
  await(store.write("a", "2"));
  await(store.write("c", "3"));
  await(store.write("d", "4"));
  await(store.write("b", "changed"));  // keeps its place
  await(store.deleteKey("a"));         // the others keep theirs
  await(store.write("a", "new \"quoted\"\n"));
  EXPECT_EQ(stateText(),
            "{\n"
            "  \"version\": 1,\n"
            "  \"values\": {\n"
            "    \"b\": \"changed\",\n"
            "    \"c\": \"3\",\n"
            "    \"d\": \"4\",\n"
            "    \"a\": \"new \\\"quoted\\\"\\n\"\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(await(store.keys()), (std::vector<std::string>{"b", "c", "d", "a"}));
}

TEST_F(StoreTest, FilesAndFoldersGetPrivateModes) {
  fs.createDirectories(dir);
  ::chmod(dir.c_str(), 0755);
  fs.writeFile(dir + "/state.lock", "");
  ::chmod((dir + "/state.lock").c_str(), 0644);
  await(store.write("k", "v"));
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(dir + "/state.lock"), 0600u);
  EXPECT_EQ(modeOf(store.stateFile()), 0600u);
}

TEST_F(StoreTest, DeleteOfAnAbsentKeyWritesNothing) {
  await(store.deleteKey("nothing"));
  EXPECT_FALSE(fs.exists(store.stateFile()));
  await(store.write("k", "v"));
  std::string before = stateText();
  fs.log.clear();
  await(store.deleteKey("nothing"));
  EXPECT_EQ(stateText(), before);
  for (const auto& entry : fs.log) EXPECT_NE(entry.rfind("rename", 0), 0u) << entry;
}

TEST_F(StoreTest, TemporaryFileIsNamedByProcessAndMicrosecondsAndRemovedAfterwards) {
  await(store.write("k", "v"));
  auto it = std::find_if(fs.log.begin(), fs.log.end(), [](const std::string& e) { return e.rfind("append", 0) == 0; });
  ASSERT_NE(it, fs.log.end());
  std::string name = baseName(it->substr(7));
  ASSERT_EQ(name.rfind(".state.json.4242_", 0), 0u) << name;
  ASSERT_TRUE(name.ends_with(".tmp")) << name;
  std::string micros = name.substr(17, name.size() - 17 - 4);
  EXPECT_FALSE(micros.empty());
  EXPECT_TRUE(std::all_of(micros.begin(), micros.end(), ::isdigit)) << name;
  EXPECT_EQ(files(), (std::vector<std::string>{"state.json", "state.lock"}));
}

TEST_F(StoreTest, OperationsOnOneFolderRunInRequestOrderAcrossStoreObjects) {
  CorvaneFileStore other(dir + "/", seams);  // same folder, spelled differently
  auto w1 = store.write("k", "1");
  auto r1 = other.read("k");
  auto w2 = store.write("k", "2");
  auto r2 = other.read("k");
  auto d = store.deleteKey("k");
  auto r3 = other.read("k");
  EXPECT_EQ(internal::queuedStoreFolderCount(), 1u);
  EXPECT_EQ(await(r1), "1");
  EXPECT_EQ(await(r2), "2");
  EXPECT_EQ(await(r3), std::nullopt);
  EXPECT_TRUE(w1.isComplete() && w2.isComplete() && d.isComplete());
  EXPECT_EQ(internal::queuedStoreFolderCount(), 0u);
}

TEST_F(StoreTest, AFailedOperationDoesNotStopTheOnesQueuedBehindIt) {
  await(store.write("k", "old"));
  fs.failWhen = [](std::string_view op, const std::string&) { return op == "rename"; };
  auto failing = store.write("k", "new");
  auto after = store.read("k");
  EXPECT_NE(failureOf(failing), "");
  EXPECT_EQ(await(after), "old");
}

TEST_F(StoreTest, FailedRewriteKeepsTheOldDocumentAndRemovesTheTemporaryFile) {
  struct Case {
    const char* name;
    std::string_view op;
  };
  for (const Case& c : {Case{"rename refused", "rename"}, Case{"disk full", "append"},
                        Case{"mode refused", "setMode"}}) {
    SCOPED_TRACE(c.name);
    fs.failWhen = nullptr;
    await(store.write("k", "old"));
    std::string before = stateText();
    std::string op(c.op);
    fs.failWhen = [op](std::string_view o, const std::string& path) {
      return o == op && path.ends_with(".tmp");
    };
    EXPECT_NE(failureOf(store.write("k", "new")), "");
    EXPECT_EQ(stateText(), before);
    EXPECT_EQ(files(), (std::vector<std::string>{"state.json", "state.lock"}));
  }
}

TEST_F(StoreTest, LockHeldByASecondOpenFileFailsTheOperationAtOnce) {
  fs.createDirectories(dir);
  auto held = LocalFileSystem::instance().tryLock(dir + "/state.lock");
  ASSERT_NE(held, nullptr);
  auto f = store.read("k");
  loop.runUntilIdle();  // no timer, no waiting: it is decided now
  ASSERT_TRUE(f.hasError());
  try {
    std::rethrow_exception(f.error());
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.code(), EWOULDBLOCK);
  }
  held.reset();
  EXPECT_EQ(await(store.read("k")), std::nullopt);
}

TEST_F(StoreTest, LockHeldByAnotherProcessFailsTheOperationAtOnce) {
  await(store.write("k", "v"));
  int locked[2], release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  if (child == 0) {
    auto lock = LocalFileSystem::instance().tryLock(dir + "/state.lock");
    char b = lock ? 'y' : 'n';
    (void)!::write(locked[1], &b, 1);
    (void)!::read(release[0], &b, 1);
    ::_exit(0);
  }
  char b = 0;
  ASSERT_EQ(::read(locked[0], &b, 1), 1);
  ASSERT_EQ(b, 'y');
  auto w = store.write("k", "changed");
  EXPECT_NE(failureOf(w), "");
  (void)!::write(release[1], &b, 1);
  ::waitpid(child, nullptr, 0);
  for (int fd : {locked[0], locked[1], release[0], release[1]}) ::close(fd);
  EXPECT_EQ(await(store.read("k")), "v");
}

TEST_F(StoreTest, NewerDocumentVersionIsRefusedByEveryOperationAndLeftUntouched) {
  const std::string text = "{\"version\": 2, \"values\": {\"k\": \"v\"}, \"extra\": [1]}";
  putState(text);
  struct Case {
    const char* name;
    std::function<Future<void>()> run;
  };
  auto drop = [](auto f) -> Future<void> { co_await f; };
  std::vector<Case> cases = {
      {"read", [&] { return drop(store.read("k")); }},
      {"write", [&] { return store.write("k", "x"); }},
      {"delete", [&] { return store.deleteKey("k"); }},
      {"readMany", [&] { return drop(store.readMany({"k"})); }},
      {"keys", [&] { return drop(store.keys()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = c.run();
    loop.runUntilIdle();
    ASSERT_TRUE(f.hasError());
    try {
      std::rethrow_exception(f.error());
    } catch (const UnsupportedStateVersionException& e) {
      EXPECT_EQ(e.version(), 2);
      EXPECT_STREQ(e.what(), "Desktop state schema 2 is newer than supported schema 1; refusing to overwrite it");
    }
    EXPECT_EQ(stateText(), text);
    EXPECT_EQ(files(), (std::vector<std::string>{"state.json", "state.lock"}));
  }
}

TEST_F(StoreTest, DamagedDocumentIsRenamedAsideAndReadsEmpty) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\"version\": 1,"},
      {"empty file", ""},
      {"root is a list", "[1, 2]"},
      {"version is a string", "{\"version\": \"1\", \"values\": {}}"},
      {"version is missing", "{\"values\": {}}"},
      {"version zero", "{\"version\": 0, \"values\": {}}"},
      {"version is a fraction", "{\"version\": 2.5, \"values\": {}}"},
      {"values is a list", "{\"version\": 1, \"values\": []}"},
      {"a number as a value", "{\"version\": 1, \"values\": {\"a\": \"x\", \"b\": 3}}"},
      {"bytes that are not UTF-8", "{\"version\": 1, \"values\": {\"a\": \"\xff\"}}"},
  };
  const std::string quarantined = "state.corrupt-20260115T120000000Z.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs.remove(dir + "/" + quarantined);
    putState(c.text);
    EXPECT_EQ(await(store.read("a")), std::nullopt);
    EXPECT_EQ(files(), (std::vector<std::string>{quarantined, "state.lock"}));
    EXPECT_EQ(fs.readFile(dir + "/" + quarantined), c.text);
    EXPECT_EQ(modeOf(dir + "/" + quarantined), 0600u);
    await(store.write("fresh", "1"));
    EXPECT_EQ(await(store.keys()), std::vector<std::string>{"fresh"});
    fs.remove(store.stateFile());
  }
}

TEST_F(StoreTest, QuarantineNamesWithTheSameStampGetNumbers) {
  for (int i = 0; i < 3; ++i) {
    putState("damaged " + std::to_string(i));
    await(store.read("k"));
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"state.corrupt-20260115T120000000Z-1.json",
                                               "state.corrupt-20260115T120000000Z-2.json",
                                               "state.corrupt-20260115T120000000Z.json", "state.lock"}));
  EXPECT_EQ(fs.readFile(dir + "/state.corrupt-20260115T120000000Z-1.json"), "damaged 1");
}

TEST_F(StoreTest, FailedQuarantineFailsTheOperation) {
  putState("damaged");
  fs.failWhen = [](std::string_view op, const std::string& path) {
    return op == "rename" && path.ends_with("state.json");
  };
  EXPECT_NE(failureOf(store.read("k")), "");
  EXPECT_EQ(stateText(), "damaged");
}

TEST(QuarantineStamp, UtcIsoTextWithoutSeparators) {
  struct Case {
    int64_t micros;
    const char* stamp;
  };
  const Case cases[] = {
      {1740822312123456, "20250301T094512123456Z"},
      {1740822312123000, "20250301T094512123Z"},
      {1740822312000000, "20250301T094512000Z"},
      {1740822312000001, "20250301T094512000001Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(internal::quarantineStamp(WallTime(std::chrono::microseconds(c.micros))), c.stamp);
  }
}

TEST_F(StoreTest, SynchronizedBodiesDoNotInterleave) {
  auto increment = [this]() -> Future<void> {
    auto current = co_await store.read("n");
    int n = current ? std::stoi(*current) : 0;
    co_await store.write("n", std::to_string(n + 1));
  };
  auto a = synchronized(store, increment);
  auto b = synchronized(store, increment);
  loop.runUntilIdle();
  EXPECT_TRUE(a.isComplete() && b.isComplete());
  EXPECT_EQ(await(store.read("n")), "2");
}

TEST(CorvaneFileStorePaths, DefaultFolderIsInTheHomeFolder) {
  FakeEnvironment env(std::map<std::string, std::string>{{"HOME", "/home/ana"}});
  EXPECT_EQ(CorvaneFileStore::defaultDirectoryPath(&env), "/home/ana/.corvane/desktop-app-v2");
  EXPECT_EQ(CorvaneFileStore::defaultDirectoryPath(&env, "logs"), "/home/ana/.corvane/logs");
  FakeEnvironment none;
  try {
    CorvaneFileStore::defaultDirectoryPath(&none);
    ADD_FAILURE() << "no failure";
  } catch (const HomeDirError& e) {
    EXPECT_STREQ(e.what(), "Could not resolve the current user home directory");
  }
  EXPECT_EQ(CorvaneFileStore("/tmp/x/").stateFile(), "/tmp/x/state.json");
}

}  // namespace
}  // namespace corvane
