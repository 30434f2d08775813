#include "app/core/wire_counter.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace corvane {
namespace {

TEST(WireCounter, WritesBigEndianAtOffset) {
  struct Case {
    int64_t counter;
    std::array<uint8_t, 8> bytes;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0, 0, 0, 0, 0, 0, 0, 1}},
      {0x000f020304050670, {0x00, 0x0f, 0x02, 0x03, 0x04, 0x05, 0x06, 0x70}},
      {kMaxWireCounter, {0x00, 0x1f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    std::vector<uint8_t> out(11, 0xaa);
    writeWireCounter(out, 2, c.counter);
    EXPECT_EQ(out[0], 0xaa);
    EXPECT_EQ(out[1], 0xaa);
    EXPECT_EQ(out[10], 0xaa);
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), out.begin() + 2));
  }
}

TEST(WireCounter, RefusesOutOfRange) {
  struct Case {
    int64_t counter;
    size_t size;
    size_t offset;
    bool namesCounter;
  };
  const Case cases[] = {
      {-1, 8, 0, true},
      {kMaxWireCounter + 1, 8, 0, true},
      {1, 7, 0, false},
      {1, 12, 5, false},
      {1, 8, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    std::vector<uint8_t> out(c.size, 0);
    try {
      writeWireCounter(out, c.offset, c.counter);
      ADD_FAILURE() << "no range error";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()).rfind("counter", 0) == 0, c.namesCounter) << e.what();
    }
    EXPECT_EQ(out, std::vector<uint8_t>(c.size, 0));
  }
}

}  // namespace
}  // namespace corvane
