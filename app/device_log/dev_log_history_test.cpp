#include "app/device_log/dev_log_history.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace json = boost::json;

constexpr char kRow[] =
    R"({"seq":4,"op":"removed","pub":"cHVi","kind":"viewer","machineId":"m1","label":"Phone","fingerprint":"ab12",)"
    R"("at":1700000000000)";

std::optional<DevLogHistoryRow> rowOf(const std::string& extra) {
  return DevLogHistoryRow::fromJson(json::parse(std::string(kRow) + extra + "}"));
}

TEST(DevLogHistoryTest, RowsAreReadFieldByField) {
  std::optional<DevLogHistoryRow> plain = rowOf("");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->seq, 4);
  EXPECT_EQ(plain->at, 1700000000000);
  EXPECT_EQ(plain->label, "Phone");
  EXPECT_FALSE(plain->previousLabel || plain->by || plain->thisDevice || plain->pending || plain->active ||
               plain->whileFrozen);

  struct Case {
    const char* extra;
    std::function<void(const DevLogHistoryRow&)> check;
  } cases[] = {
      {R"(,"previousLabel":"Old")", [](auto& r) { EXPECT_EQ(r.previousLabel, std::optional<std::string>("Old")); }},
      {R"(,"previousLabel":3)", [](auto& r) { EXPECT_EQ(r.previousLabel, std::nullopt); }},
      {R"(,"by":{"pub":"x","label":"Desk","fingerprint":"f"})",
       [](auto& r) { EXPECT_EQ(r.by, std::optional<DevLogHistoryBy>(DevLogHistoryBy{"Desk"})); }},
      {R"(,"by":{"pub":"x","label":"Desk"})", [](auto& r) { EXPECT_EQ(r.by, std::nullopt); }},
      {R"(,"thisDevice":true,"pending":"true","active":1,"whileFrozen":true)",
       [](auto& r) {
         EXPECT_TRUE(r.thisDevice);
         EXPECT_FALSE(r.pending);
         EXPECT_FALSE(r.active);
         EXPECT_TRUE(r.whileFrozen);
       }},
  };
  for (const auto& c : cases) {
    std::optional<DevLogHistoryRow> row = rowOf(c.extra);
    ASSERT_TRUE(row) << c.extra;
    c.check(*row);
  }
  for (const char* broken : {R"({"seq":"4","op":"added","pub":"p","kind":"viewer","machineId":"m","label":"","fingerprint":"","at":1})",
                             R"({"seq":4,"op":"added","pub":"p","kind":"viewer","machineId":"m","label":"","fingerprint":"","at":1.5})",
                             R"({"seq":4,"op":"added","pub":"p","kind":"viewer","label":"","fingerprint":"","at":1})",
                             R"([1])"}) {
    EXPECT_EQ(DevLogHistoryRow::fromJson(json::parse(broken)), std::nullopt) << broken;
  }
}

TEST(DevLogHistoryTest, TheHistoryNeedsAListOfRows) {
  const std::string good = std::string(kRow) + "}";
  struct Case {
    std::string reply;
    std::optional<size_t> rows;
    bool complete;
  } cases[] = {
      {R"({"rows":[)" + good + R"(,{"seq":1},7,)" + good + R"(],"complete":true})", 2, true},
      {R"({"rows":[],"complete":"true"})", 0, false},
      {R"({"rows":{}})", std::nullopt, false},
      {R"({"entries":[]})", std::nullopt, false},
      {R"([])", std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::optional<DeviceLogHistory> h = DeviceLogHistory::fromJson(json::parse(c.reply));
    ASSERT_EQ(h.has_value(), c.rows.has_value()) << c.reply;
    if (h) {
      EXPECT_EQ(h->rows.size(), *c.rows) << c.reply;
      EXPECT_EQ(h->complete, c.complete) << c.reply;
    }
  }
}

}  // namespace
}  // namespace corvane
