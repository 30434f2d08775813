#include "app/core/wyl_entry.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace json = boost::json;

json::object wylBase() { return {{"id", "owner/tool"}, {"engine", "claude"}}; }

TEST(WylEntryTest, EntriesNeedAValidIdAndAnAgentEngine) {
  struct Case {
    json::object entry;
    bool reads;
  } cases[] = {
      {wylBase(), true},
      {{{"id", "Owner/tool"}, {"engine", "claude"}}, false},
      {{{"id", "ownertool"}, {"engine", "claude"}}, false},
      {{{"id", "owner/" + std::string(65, 'a')}, {"engine", "claude"}}, false},
      {{{"id", "owner/" + std::string(64, 'a')}, {"engine", "claude"}}, true},
      {{{"id", "-owner/tool"}, {"engine", "claude"}}, false},
      {{{"id", "owner/tool"}}, false},
      {{{"id", "owner/tool"}, {"engine", std::string(65, 'e')}}, false},
      {{{"id", "owner/tool"}, {"kind", "viewer"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::serialize(c.entry));
    EXPECT_EQ(WylEntry::fromJson(c.entry).has_value(), c.reads);
  }
  EXPECT_EQ(WylEntry::fromJson(json::value("owner/tool")), std::nullopt);
}

TEST(WylEntryTest, FieldsReadByTheirRules) {
  struct Case {
    const char* key;
    json::value value;
    std::function<void(const WylEntry&)> check;
  } cases[] = {
      {"name", nullptr, [](auto& w) { EXPECT_EQ(w.name, "tool"); }},
      {"name", json::value(std::string(50, 'n')), [](auto& w) { EXPECT_EQ(w.name, std::string(40, 'n')); }},
      {"name", "  Tool  ", [](auto& w) { EXPECT_EQ(w.name, "Tool"); }},
      {"engines", json::array{"codex", "codex", "", "a/b", "claude"},
       [](auto& w) { EXPECT_EQ(w.engines, (std::vector<std::string>{"codex", "claude"})); }},
      {"verified", nullptr, [](auto& w) { EXPECT_FALSE(w.unverified); }},
      {"verified", false, [](auto& w) { EXPECT_TRUE(w.unverified); }},
      {"tier", 12, [](auto& w) { EXPECT_EQ(w.tier, 0); }},
      {"tier", -1, [](auto& w) { EXPECT_EQ(w.tier, 0); }},
      {"tier", 3.7, [](auto& w) { EXPECT_EQ(w.tier, 3); }},
      {"description", "   ", [](auto& w) { EXPECT_EQ(w.description, std::nullopt); }},
      {"repo", " https://example.com/r ", [](auto& w) { EXPECT_EQ(w.repo, "https://example.com/r"); }},
      {"repo", "ftp://example.com/r", [](auto& w) { EXPECT_EQ(w.repo, std::nullopt); }},
      {"repo", "https:no-authority", [](auto& w) { EXPECT_EQ(w.repo, std::nullopt); }},
      {"installedCommit", json::value(std::string(40, 'A')), [](auto& w) { EXPECT_EQ(w.installedCommit, std::string(40, 'A')); }},
      {"installedCommit", json::value(std::string(39, 'a')), [](auto& w) { EXPECT_EQ(w.installedCommit, std::nullopt); }},
      {"viewerUse", "owner/viewer", [](auto& w) { EXPECT_EQ(w.viewerUse, "owner/viewer"); }},
      {"installed", "true", [](auto& w) { EXPECT_FALSE(w.installed); }},
      {"screenshots",
       json::array{"https://a/1", "ftp://a/2", "https://a/3", "https://a/4", "https://a/5", "https://a/6",
                   "https://a/7", "https://a/8", "https://a/9", "https://a/10"},
       [](auto& w) {
         ASSERT_EQ(w.screenshots.size(), 8u);
         EXPECT_EQ(w.screenshots[1], "https://a/3");
         EXPECT_EQ(w.screenshots.back(), "https://a/9");
       }},
      {"examples",
       json::array{json::object{{"prompt", " draw a cat "}, {"image", "http://x/i.png"}, {"caption", "c"}},
                   json::object{{"prompt", "  "}}, json::object{{"prompt", std::string(601, 'p')}}},
       [](auto& w) {
         ASSERT_EQ(w.examples.size(), 1u);
         EXPECT_EQ(w.examples[0].prompt, "draw a cat");
         EXPECT_EQ(w.examples[0].image, std::nullopt);
         EXPECT_EQ(w.examples[0].caption, "c");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + json::serialize(c.value));
    json::object entry = wylBase();
    if (!c.value.is_null()) entry[c.key] = c.value;
    auto w = WylEntry::fromJson(entry);
    ASSERT_TRUE(w);
    c.check(*w);
  }
}

TEST(WylEntryTest, AViewerHasNoEngineAndSupportsItsListOrItsEngine) {
  auto viewer = WylEntry::fromJson(json::object{{"id", "o/v"}, {"kind", "viewer"}, {"engine", "claude"}});
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->engine, "");
  EXPECT_EQ(viewer->kind, "viewer");
  auto agent = WylEntry::fromJson(wylBase());
  EXPECT_EQ(agent->supportedEngines(), std::vector<std::string>{"claude"});
}

TEST(WylEntryTest, InstallProgressReports) {
  struct Case {
    const char* json;
    std::optional<WylInstallProgress> expected;
  } cases[] = {
      {R"({"id":"o/t"})", std::nullopt},
      {R"({"id":"","phase":"clone"})", std::nullopt},
      {R"({"id":"o/t","phase":"clone","detail":"   ","error":"oops"})", WylInstallProgress{"o/t", "clone"}},
      {R"({"id":"o/t","phase":"clone","detail":" a\tb\u0007 ","error":"E_CLONE_1","line":"x"})",
       WylInstallProgress{"o/t", "clone", "a b", "E_CLONE_1", "x"}},
      {R"({"id":"o/t","phase":"p","error":"E"})", WylInstallProgress{"o/t", "p"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(WylInstallProgress::fromJson(json::parse(c.json)), c.expected);
  }
  auto longDetail = WylInstallProgress::fromJson(
      json::object{{"id", "o/t"}, {"phase", "p"}, {"detail", std::string(600, 'd')}, {"line", std::string(300, 'l')}});
  EXPECT_EQ(longDetail->detail->size(), 500u);
  EXPECT_EQ(longDetail->line->size(), 200u);
}

}  // namespace
}  // namespace corvane
