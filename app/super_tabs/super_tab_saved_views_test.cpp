#include "app/super_tabs/super_tab_saved_views.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/failing_file_system.h"
#include "app/super_tabs/super_tab_test_support.h"
#include "app/super_tabs/swarm_view_files.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;
using namespace super_tab_testing;

TEST(SwarmViewFilesNames, Base64UrlWithoutPadding) {
  struct Case {
    const char* bytes;
    const char* encoded;
  };
  const Case cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xFB\xFF", "-_8"}, {"a/b.c", "YS9iLmM"}};
  for (const Case& c : cases) EXPECT_EQ(superTabBase64Url(c.bytes), c.encoded) << c.bytes;
  EXPECT_EQ(SwarmViewFiles::fileNameOf("super_tab.view.p1.t.1"), "view.cDE.dC4x.json");
  EXPECT_EQ(SwarmViewFiles::fileNameOf("super_tab.view.../../x"), "view..Li8uLi94.json");
}

class SavedViewsTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  TempDir tmp;
  FailingFileSystem fs;
  StoreSeams seams{&fs, &loop.clock(), 77};
  std::unique_ptr<SwarmViewFiles> files = std::make_unique<SwarmViewFiles>(tmp / "swarm-views", seams);
  SuperTabSavedViews views{*files, files.get()};

  template <class T>
  T await(Future<T> f) {
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    return f.value();
  }
  void awaitVoid(Future<void> f) {
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete() && !f.hasError());
  }
  static json::object view(size_t chatCount = 0, size_t chatBytes = 0, size_t bodyBytes = 10) {
    json::object v{{"format", 2}, {"savedAt", 1}, {"lastChangedAt", 5}, {"parts", {{"load", json::object()}}},
                   {"conversationId", "c"}, {"messages", json::array{json::value(std::string(bodyBytes, 'm'))}},
                   {"next", nullptr}};
    json::array chats;
    for (size_t i = 0; i < chatCount; ++i) chats.push_back(json::object{{"id", "x" + std::to_string(i)}, {"pad", std::string(chatBytes, 'c')}});
    if (!chats.empty()) v["chats"] = chats;
    return v;
  }
  std::vector<std::string> index(const std::string& account) {
    auto text = await(files->read(SuperTabSavedViews::indexKey(account)));
    std::vector<std::string> out;
    if (!text) return out;
    json::value list = json::parse(*text);
    for (const auto& t : list.as_array()) out.emplace_back(t.as_string());
    return out;
  }
  std::vector<std::string> folder() {
    auto names = fs.list(tmp / "swarm-views");
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SavedViewsTest, OnlyTheOwnerWritesAndAFourthViewEvictsTheOldest) {
  EXPECT_FALSE(await(views.write("p1", "t1", view())));  // no owner recorded
  awaitVoid(views.claim(std::string("p1")));
  EXPECT_FALSE(await(views.write("p2", "t1", view())));
  for (const char* t : {"t1", "t2", "t3", "t4"}) EXPECT_TRUE(await(views.write("p1", t, view())));
  EXPECT_EQ(index("p1"), (std::vector<std::string>{"t4", "t3", "t2"}));
  EXPECT_FALSE(await(views.readInTurn("p1", "t1")));
  ASSERT_TRUE(await(views.readInTurn("p1", "t2")));
  EXPECT_EQ(index("p1"), (std::vector<std::string>{"t2", "t4", "t3"}));
  // Whole files under encoded names, no temporary file left.
  auto names = folder();
  EXPECT_TRUE(std::find(names.begin(), names.end(), "view.cDE.dDI.json") != names.end());
  for (const auto& n : names) EXPECT_FALSE(n.ends_with(".tmp")) << n;
}

TEST_F(SavedViewsTest, LargeViewsDropChatsThenGiveUp) {
  awaitVoid(views.claim(std::string("p1")));
  EXPECT_TRUE(await(views.write("p1", "t1", view())));
  // Three chats of 270,000 bytes: fits once two are dropped.
  EXPECT_TRUE(await(views.write("p1", "t1", view(3, 270000, 100))));
  auto saved = await(views.readInTurn("p1", "t1"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at("chats").as_array().size(), 1u);
  EXPECT_EQ(std::prev(saved->end())->key(), "chats");
  EXPECT_FALSE(await(views.write("p1", "t1", view(0, 0, 600000))));
  EXPECT_FALSE(await(views.readInTurn("p1", "t1")));
  EXPECT_TRUE(index("p1").empty());
}

TEST_F(SavedViewsTest, InvalidViewsReadAsNone) {
  awaitVoid(views.claim(std::string("p1")));
  for (const char* text : {R"({"format":1,"parts":{},"lastChangedAt":1})", R"({"format":2,"parts":{},"lastChangedAt":12.5})",
                           R"({"format":2,"parts":3,"lastChangedAt":1})", "not json"}) {
    awaitVoid(files->write(SuperTabSavedViews::viewKey("p1", "t"), text));
    EXPECT_FALSE(await(views.read("p1", "t"))) << text;
  }
  awaitVoid(files->write(SuperTabSavedViews::indexKey("p1"), "[broken"));
  EXPECT_TRUE(await(views.write("p1", "t9", view())));
  EXPECT_EQ(index("p1"), std::vector<std::string>{"t9"});
}

TEST_F(SavedViewsTest, KeepOnlyForgetAndClaim) {
  awaitVoid(views.claim(std::string("p1")));
  for (const char* t : {"t1", "t2"}) EXPECT_TRUE(await(views.write("p1", t, view())));
  auto read = views.read("p1", "t1");
  auto forgot = views.forget("p1", "t1");
  EXPECT_TRUE(await(read));
  awaitVoid(forgot);
  EXPECT_EQ(index("p1"), std::vector<std::string>{"t2"});
  awaitVoid(views.keepOnly("p1", {}));
  EXPECT_TRUE(index("p1").empty());
  EXPECT_TRUE(await(views.write("p1", "t3", view())));
  fs.writeFile(tmp / "swarm-views/view.cDE.stray.json", "x");
  awaitVoid(views.claim(std::string("p2"), std::string("p1")));
  EXPECT_FALSE(await(views.readInTurn("p1", "t3")));
  for (const auto& n : folder()) EXPECT_FALSE(n.starts_with("view.cDE.")) << n;
  EXPECT_TRUE(await(views.write("p2", "t1", view())));
}

TEST_F(SavedViewsTest, LeftoverTemporaryFilesAreRemovedOnFirstUse) {
  fs.createDirectories(tmp / "swarm-views");
  fs.writeFile(tmp / "swarm-views/view.cDE.dDE.json.12.34.tmp", "half");
  fs.writeFile(tmp / "swarm-views/state.json.tmp", "other");
  SwarmViewFiles fresh(tmp / "swarm-views", seams);
  EXPECT_FALSE(await(fresh.read("super_tab.view.p1.t1")));
  auto names = folder();
  EXPECT_TRUE(std::find(names.begin(), names.end(), "view.cDE.dDE.json.12.34.tmp") == names.end());
  EXPECT_TRUE(std::find(names.begin(), names.end(), "state.json.tmp") != names.end());
}

TEST_F(SavedViewsTest, OlderSavedViewsMoveIntoTheFolderOnce) {
  CorvaneFileStore main(tmp / "desktop-app-v2", seams);
  const std::string kept = "super_tab.view.p1.t1";
  struct Entry {
    std::string key;
    std::string value;
  } entries[] = {
      {kept, "{\"kept\":1}"},
      {"super_tab.view.p1.t2", "{\"unlisted\":1}"},  // no index lists it
      {"super_tab.view.p1.t3", "{\"shadowed\":1}"},  // a file holds it already
      {"super_tab.view.p2.t1", "{\"other\":1}"},     // another account's
      {"super_tab.views.p1", "[\"t1\",\"t3\",4]"},
      {"super_tab.saved_by", "p1"},
      {"app_api_base_url", "https://example.invalid"},
  };
  for (const auto& e : entries) awaitVoid(main.write(e.key, e.value));
  {
    SwarmViewFiles before(tmp / "swarm-views", seams);
    awaitVoid(before.write("super_tab.view.p1.t3", "{\"file\":1}"));
  }
  SwarmViewFiles moved(tmp / "swarm-views", seams, &main);
  EXPECT_EQ(await(moved.read(kept)), "{\"kept\":1}");
  EXPECT_EQ(await(moved.read("super_tab.view.p1.t3")), "{\"file\":1}");
  EXPECT_EQ(await(moved.read("super_tab.view.p1.t2")), std::nullopt);
  EXPECT_EQ(await(moved.read("super_tab.view.p2.t1")), std::nullopt);
  EXPECT_EQ(await(moved.read("super_tab.saved_by")), "p1");
  EXPECT_EQ(await(moved.read("super_tab.views.p1")), "[\"t1\",\"t3\",4]");
  std::vector<std::string> left = await(main.keys());
  EXPECT_EQ(left, std::vector<std::string>{"app_api_base_url"});
}

TEST_F(SavedViewsTest, WithoutAnOwnerOlderViewsAreDeletedNotMoved) {
  CorvaneFileStore main(tmp / "desktop-app-v2", seams);
  awaitVoid(main.write("super_tab.view.p1.t1", "{}"));
  awaitVoid(main.write("super_tab.views.p1", "[\"t1\"]"));
  SwarmViewFiles moved(tmp / "swarm-views", seams, &main);
  EXPECT_EQ(await(moved.read("super_tab.view.p1.t1")), std::nullopt);
  EXPECT_TRUE(await(main.keys()).empty());
  EXPECT_EQ(await(moved.read("super_tab.saved_by")), std::nullopt);
}

}  // namespace
}  // namespace corvane
