#include "app/e2ee/json_text.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace corvane {
namespace {

namespace json = boost::json;

// The sealed text must stay byte for byte what the serialiser writes: the
// peers compare and parse it.
TEST(JsonText, MatchesTheSerialiserByteForByte) {
  std::string everyControl;
  for (int c = 0; c < 0x20; ++c) everyControl.push_back(static_cast<char>(c));
  std::string longWithEscapes(100, 'x');
  longWithEscapes[15] = '"';
  longWithEscapes[16] = '\\';
  longWithEscapes[47] = '\n';
  longWithEscapes[99] = '\x01';
  const json::value cases[] = {
      nullptr,
      true,
      false,
      0,
      -1,
      std::numeric_limits<int64_t>::min(),
      std::numeric_limits<uint64_t>::max(),
      1.0,
      -0.0,
      0.1,
      1e300,
      5e-324,
      "",
      "plain text longer than sixteen bytes, no escapes",
      json::string_view(everyControl),
      json::string_view(longWithEscapes),
      "quote \" backslash \\ slash / del \x7f",
      "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80",
      json::array{},
      json::object{},
      json::array{1, "two", nullptr, json::array{json::object{}}, 2.5},
      json::object{{"a\"b", 1}, {"", json::array{}}, {"nested", json::object{{"x\n", "y\t"}}}},
  };
  for (const json::value& v : cases) {
    const std::string expected = json::serialize(v);
    SCOPED_TRACE(expected);
    const size_t size = jsonTextSize(v);
    ASSERT_EQ(size, expected.size());
    std::string out(size + 1, '#');
    EXPECT_EQ(writeJsonText(v, out.data()), out.data() + size);
    EXPECT_EQ(out, expected + '#');
  }
}

TEST(JsonText, RefusesNumbersJsonCannotWrite) {
  for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::nan("")}) {
    EXPECT_THROW(jsonTextSize(json::object{{"n", json::array{1, d}}}), std::invalid_argument);
  }
}

}  // namespace
}  // namespace corvane
