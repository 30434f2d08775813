#include "app/e2ee/bytes.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/e2ee/e2ee_test_util.h"
#include "app/e2ee/keys.h"

namespace corvane {
namespace {

using testing::fromHex;

TEST(Bytes, LvCat) {
  const Bytes one{1};
  EXPECT_EQ(lvCat({}), Bytes{});
  EXPECT_EQ(hexOf(lvCat({std::string_view("")})), "00000000");
  EXPECT_EQ(hexOf(lvCat({std::string_view("ab"), ByteView(one)})), "000000026162000000010" "1");
  EXPECT_EQ(hexOf(lvCat({std::string_view("\u00e9")})), "00000002c3a9");
}

TEST(Bytes, HexAndConcat) {
  EXPECT_EQ(hexOf(Bytes{0x0a, 0xff}), "0aff");
  const Bytes a{1, 2}, b{}, c{3};
  EXPECT_EQ(concatBytes({a, b, c}), (Bytes{1, 2, 3}));
}

TEST(Bytes, SecureRandomBytes) {
  EXPECT_EQ(secureRandomBytes(0).size(), 0u);
  const Bytes a = secureRandomBytes(32), b = secureRandomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

TEST(Ephemeral, X25519Rfc7748) {
  struct Case {
    const char* name;
    const char* scalar;
    const char* peer;
    const char* shared;
  };
  const Case cases[] = {
      {"5.2 vector", "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
       "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
       "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
      {"alice", "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
       "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
      {"bob", "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a",
       "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hexOf(Ephemeral::fromPrivateKey(fromHex(c.scalar)).sharedSecret(fromHex(c.peer))), c.shared);
  }
  EXPECT_EQ(hexOf(Ephemeral::fromPrivateKey(fromHex(cases[1].scalar)).publicKey()),
            "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
}

TEST(Ephemeral, RefusesBadAndLowOrderPeerKeys) {
  const Ephemeral e = Ephemeral::fromPrivateKey(secureRandomBytes(32));
  struct Case {
    const char* name;
    Bytes peer;
  };
  const Case cases[] = {
      {"31 bytes", Bytes(31, 9)},
      {"33 bytes", Bytes(33, 9)},
      {"zero point", Bytes(32, 0)},
      {"u = 1", fromHex("0100000000000000000000000000000000000000000000000000000000000000")},
      {"order 8", fromHex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(e.sharedSecret(c.peer), std::invalid_argument);
  }
}

}  // namespace
}  // namespace corvane
