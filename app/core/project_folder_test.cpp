#include "app/core/project_folder.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

const LocalTime kMorning{.year = 2025, .month = 3, .day = 7, .hour = 9, .minute = 5, .second = 33};

TEST(ProjectFolderNames, DatedNamesFromALabel) {
  EXPECT_EQ(projectFolderName("Claude", kMorning), "claude-2025-03-07-09-05");
  EXPECT_EQ(projectFolderName("Claude", kMorning, true), "claude-2025-03-07-09-05-33");
  EXPECT_EQ(projectFolderName("Claude Code!", kMorning), "claude-code-2025-03-07-09-05");
  // Nothing usable in the label.
  EXPECT_EQ(projectFolderName("!!", kMorning), "corvane-2025-03-07-09-05");
  EXPECT_EQ(suggestedFolderName("codex", kMorning, 3, true), "codex-2025-03-07-09-05-33-3");
}

TEST(ProjectFolderNames, ALongLabelIsCutSoTheSuggestedNameHasExactly64) {
  const std::string label(100, 'x');
  const std::string name = suggestedFolderName(label, kMorning, 12, true);
  EXPECT_EQ(name.size(), 64u);
  EXPECT_TRUE(name.ends_with("-2025-03-07-09-05-33-12"));
  // The dated names of a local preparation are never cut.
  EXPECT_EQ(projectFolderName(label, kMorning).size(), 100u + 17u);
}

TEST(ProjectFolderNames, TaskTitlesAndSlugs) {
  struct Case {
    const char* task;
    std::optional<std::string> title;
    std::optional<std::string> slug;
  } cases[] = {
      {"Fix the login page for mobile users please now", "Fix the login page for mobile",
       "fix-the-login-page-for-mobile"},
      {"  Déjà vu\nsecond line", "Déjà vu", "deja-vu"},
      {"?!  --- ...", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      // Letters of other scripts make a title but no slug.
      {"日本語 テスト", "日本語 テスト", std::nullopt},
      {"１２３", "１２３", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(taskProjectTitle(c.task), c.title) << c.task;
    EXPECT_EQ(taskProjectSlug(c.task), c.slug) << c.task;
  }
}

TEST(ProjectFolderNames, LongTitlesAndSlugsAreCut) {
  const std::string word(70, 'a');
  EXPECT_EQ(taskProjectTitle(word)->size(), 60u);
  // A cut that ends in a space is trimmed.
  EXPECT_EQ(*taskProjectTitle(std::string(59, 'b') + " cc"), std::string(59, 'b'));
  // 47 letters, a dash, then more: the slug ends at 48 without a dash.
  EXPECT_EQ(*taskProjectSlug(std::string(47, 'c') + " dddd"), std::string(47, 'c'));
}

TEST(ProjectFolderNames, FolderSlugs) {
  struct Case {
    const char* name;
    std::optional<std::string> slug;
  } cases[] = {
      {"Café Ünïcode Prøject", "Cafe-Unicode-Project"},
      {"  my   app  ", "my-app"},
      {"..-hidden.name-.", "hidden.name"},
      {"a/b\\c:d", "abcd"},
      {"Straße", "Strasse"},
      {"***", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(projectFolderSlug(c.name), c.slug) << c.name;
  EXPECT_EQ(projectFolderSlug(std::string(80, 'z'))->size(), 64u);
}

}  // namespace
}  // namespace corvane
