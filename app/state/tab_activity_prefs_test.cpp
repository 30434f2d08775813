#include "app/state/tab_activity_prefs.h"

#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

class TabActivityPrefsTest : public ::testing::Test {
 protected:
  TabActivityPrefsTest() { prefs.addListener([this] { ++told; }); }
  void loaded(const std::string& tab) {
    prefs.load(tab).ignore();
    loop.runUntilIdle();
  }

  FakeLoop loop;
  test_support::MemoryStore store;
  TabActivityPrefs prefs{store};
  int told = 0;
};

TEST_F(TabActivityPrefsTest, StoredWidthsAreClampedOrIgnored) {
  struct Case {
    std::optional<std::string> own;
    std::optional<std::string> last;
    double width;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 280}, {"1000", std::nullopt, 480}, {"150", std::nullopt, 220},
      {"abc", "300", 300},               {"abc", std::nullopt, 280},   {" 312.5 ", "400", 312.5},
      {"inf", std::nullopt, 280},
  };
  for (const Case& c : cases) {
    FakeLoop caseLoop;
    test_support::MemoryStore s;
    if (c.own) s.values[TabActivityPrefs::widthKey("t")] = *c.own;
    if (c.last) s.values["tab_activity.width"] = *c.last;
    TabActivityPrefs p(s);
    p.load("t").ignore();
    caseLoop.runUntilIdle();
    EXPECT_EQ(p.widthOf("t"), c.width) << c.own.value_or("-") << " " << c.last.value_or("-");
    EXPECT_FALSE(p.isOpen("t"));
  }
}

TEST_F(TabActivityPrefsTest, OneReadPerTabAndChoicesMadeMeanwhileWin) {
  store.values[TabActivityPrefs::openKey("a")] = "1";
  store.holdReads = true;
  Future<void> first = prefs.load("a");
  Future<void> second = prefs.load("b");
  EXPECT_EQ(prefs.load("a").state(), first.state());
  prefs.setOpen("a", false);  // closed before the read says open
  prefs.setOpen("b", true);
  store.releaseReads();
  loop.runUntilIdle();
  EXPECT_TRUE(first.isComplete());
  EXPECT_TRUE(second.isComplete());
  EXPECT_FALSE(prefs.isOpen("a"));
  EXPECT_TRUE(prefs.isOpen("b"));
  EXPECT_EQ(store.values.count(TabActivityPrefs::openKey("a")), 0u);
  EXPECT_EQ(store.values[TabActivityPrefs::openKey("b")], "1");
  EXPECT_EQ(prefs.load("a").state(), first.state());
}

TEST_F(TabActivityPrefsTest, OpeningAndClosing) {
  loaded("t");
  EXPECT_EQ(told, 0);
  prefs.setOpen("t", false);  // no entry yet: recorded, told, key deleted
  EXPECT_EQ(told, 1);
  prefs.setOpen("t", false);
  EXPECT_EQ(told, 1);
  prefs.toggle("t");
  EXPECT_TRUE(prefs.isOpen("t"));
  EXPECT_EQ(store.values[TabActivityPrefs::openKey("t")], "1");
  prefs.toggle("t");
  EXPECT_EQ(store.values.count(TabActivityPrefs::openKey("t")), 0u);
  EXPECT_EQ(told, 3);
  for (const auto& [key, value] : store.writes) EXPECT_NE(value, "0") << key;
}

TEST_F(TabActivityPrefsTest, ADragEndKeepsTheWidthForTheTabAndAsTheLast) {
  loaded("a");
  loaded("b");
  prefs.setWidth("a", prefs.widthOf("a") + 71.6);
  const int afterDrag = told;
  prefs.setWidth("a", 351.6);  // the same width
  EXPECT_EQ(told, afterDrag);
  prefs.commitWidth("a");
  EXPECT_EQ(told, afterDrag);
  EXPECT_EQ(store.values[TabActivityPrefs::widthKey("a")], "352");
  EXPECT_EQ(store.values["tab_activity.width"], "352");
  EXPECT_DOUBLE_EQ(prefs.widthOf("b"), 351.6);
  prefs.setWidth("a", 900);
  EXPECT_EQ(prefs.widthOf("a"), 480);
  prefs.commitWidth("c");  // no width of its own: nothing written
  EXPECT_EQ(store.values.count(TabActivityPrefs::widthKey("c")), 0u);

  // Once set, a later read does not replace the last width.
  store.values["tab_activity.width"] = "230";
  loaded("d");
  EXPECT_DOUBLE_EQ(prefs.widthOf("d"), 351.6);
}

TEST_F(TabActivityPrefsTest, AFailedReadOrAReadAfterDisposeChangesNothing) {
  store.failReads = true;
  loaded("t");
  EXPECT_FALSE(prefs.isOpen("t"));
  EXPECT_EQ(told, 0);
  store.failReads = false;
  store.values[TabActivityPrefs::openKey("u")] = "1";
  store.holdReads = true;
  prefs.load("u").ignore();
  prefs.dispose();
  store.releaseReads();
  loop.runUntilIdle();
  EXPECT_FALSE(prefs.isOpen("u"));
}

}  // namespace
}  // namespace corvane
