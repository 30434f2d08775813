#include "app/core/secure_random.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(SecureRandomBuffered, DrawsNeverRepeatAcrossRefillsAndLargeDrawsAreFilledWhole) {
  // Far more than one store's worth of ids.
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    std::array<unsigned char, 16> id{};
    fillSecureRandomBuffered(id);
    ids.emplace(reinterpret_cast<const char*>(id.data()), id.size());
  }
  EXPECT_EQ(ids.size(), 1000u);
  // A draw larger than the store: no stretch of it is left unfilled.
  std::vector<unsigned char> big(10000, 0);
  fillSecureRandomBuffered(big);
  for (size_t at = 0; at + 32 <= big.size(); at += 32) {
    bool allZero = true;
    for (size_t i = at; i < at + 32; ++i) allZero = allZero && big[i] == 0;
    EXPECT_FALSE(allZero) << "at " << at;
  }
}

}  // namespace
}  // namespace corvane
