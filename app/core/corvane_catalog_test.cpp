#include "app/core/corvane_catalog.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

WylEntry catalogEntry(std::string id, bool installed, std::string engine, std::string description = "") {
  WylEntry w;
  w.id = std::move(id);
  w.name = w.id;
  w.installed = installed;
  w.engine = std::move(engine);
  if (!description.empty()) w.description = std::move(description);
  return w;
}

TEST(CorvaneCatalogTest, CanonicalIdsAndNames) {
  EXPECT_EQ(canonicalCorvaneId(std::nullopt), std::nullopt);
  EXPECT_EQ(canonicalCorvaneId(std::string("local/local-llm")), "ombrix/local-llm");
  EXPECT_EQ(canonicalCorvaneId(std::string("ombrix/coding")), "ombrix/coder");
  EXPECT_EQ(canonicalCorvaneId(std::string("someone/else")), "someone/else");
  EXPECT_EQ(currentCorvaneName("ombrix/code", "x"), "Coder");
  EXPECT_EQ(currentCorvaneName("someone/else", "Fallback"), "Fallback");
}

TEST(CorvaneCatalogTest, EmptyInputGivesNothing) {
  EXPECT_TRUE(currentCorvaneCatalog({}).empty());
  EXPECT_EQ(corvaneForOperation({}, "ombrix/coder"), nullptr);
}

TEST(CorvaneCatalogTest, TheOperationPrefersTheInstalledCanonicalEntry) {
  struct Case {
    std::vector<WylEntry> entries;
    std::string chosen;
  } cases[] = {
      {{catalogEntry("local/local-llm", false, "a"), catalogEntry("ombrix/local-llm", true, "b")}, "ombrix/local-llm"},
      {{catalogEntry("local/local-llm", true, "a"), catalogEntry("ombrix/local-llm", false, "b")}, "local/local-llm"},
      {{catalogEntry("local/local-llm", false, "a"), catalogEntry("ombrix/local-llm", false, "b")}, "ombrix/local-llm"},
      {{catalogEntry("ombrix/code", false, "a"), catalogEntry("ombrix/coding", false, "b")}, "ombrix/code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const WylEntry* got = corvaneForOperation(c.entries, c.entries.front().id);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->id, c.chosen);
  }
}

TEST(CorvaneCatalogTest, MergesAliasesUnderTheCanonicalId) {
  std::vector<WylEntry> entries{catalogEntry("local/local-llm", true, "local-engine", "local packaging"),
                                catalogEntry("someone/else", false, "claude"),
                                catalogEntry("ombrix/local-llm", false, "maker-engine", "the maker's")};
  entries[0].unverified = true;
  std::vector<WylEntry> catalog = currentCorvaneCatalog(entries);
  ASSERT_EQ(catalog.size(), 2u);
  const WylEntry& llm = catalog[0];
  EXPECT_EQ(llm.id, "ombrix/local-llm");
  EXPECT_EQ(llm.name, "Local LLM");
  EXPECT_EQ(llm.category, "Local AI");
  EXPECT_TRUE(llm.installed);
  EXPECT_EQ(llm.engine, "local-engine");
  EXPECT_EQ(llm.description, "the maker's");
  EXPECT_TRUE(llm.unverified);
  EXPECT_EQ(catalog[1].id, "someone/else");
  EXPECT_EQ(catalog[1].name, "someone/else");
}

TEST(CorvaneCatalogTest, WithoutTheCanonicalEntryTheFirstSuppliesTheFace) {
  std::vector<WylEntry> catalog = currentCorvaneCatalog(
      {catalogEntry("ombrix/pcb", false, "a", "first"), catalogEntry("ombrix/pcb-designer", false, "b", "second")});
  ASSERT_EQ(catalog.size(), 1u);
  EXPECT_EQ(catalog[0].id, "ombrix/board-designer");
  EXPECT_EQ(catalog[0].description, "first");
  EXPECT_EQ(catalog[0].engine, "a");
}

}  // namespace
}  // namespace corvane
