#include "app/core/json_print.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(JsonPrint, IndentsNestedValuesAndKeepsMemberOrder) {
  boost::json::object o;
  o["z"] = 1;
  o["a"] = boost::json::array{true, nullptr, 2.5, 3.0, "x"};
  o["empty"] = boost::json::object{};
  o["none"] = boost::json::array{};
  o["m"] = boost::json::object{{"k", -3}};
  EXPECT_EQ(printIndentedJson(o),
            "{\n"
            "  \"z\": 1,\n"
            "  \"a\": [\n"
            "    true,\n"
            "    null,\n"
            "    2.5,\n"
            "    3.0,\n"
            "    \"x\"\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"m\": {\n"
            "    \"k\": -3\n"
            "  }\n"
            "}");
  EXPECT_EQ(printIndentedJson(boost::json::array{1}, 4), "[\n    1\n]");
}

TEST(JsonPrint, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"caf\xc3\xa9 \xe2\x80\x94 /", "\"caf\xc3\xa9 \xe2\x80\x94 /\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(printIndentedJson(boost::json::string(c.in)), c.out);
    // What it prints reads back as the same text.
    EXPECT_EQ(boost::json::parse(printIndentedJson(boost::json::string(c.in))).as_string(), c.in);
  }
}

}  // namespace
}  // namespace corvane
