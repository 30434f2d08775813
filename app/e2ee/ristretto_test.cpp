#include "app/e2ee/ristretto.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <stdexcept>

#include "app/e2ee/e2ee_test_util.h"
#include "app/e2ee/primitives.h"

namespace corvane {
namespace {

using testing::fromHex;

const char* const kGeneratorMultiples[] = {
    "0000000000000000000000000000000000000000000000000000000000000000",
    "e2f2ae0a6abc4e71a884a961c500515f58e30b6aa582dd8db6a65945e08d2d76",
    "6a493210f7499cd17fecb510ae0cea23a110e8d5b901f8acadd3095c73a3b919",
    "94741f5d5d52755ece4f23f044ee27d5d1ea1e2bd196b462166b16152a9d0259",
    "da80862773358b466ffadfe0b3293ab3d9fd53c5ea6c955358f568322daf6a57",
    "e882b131016b52c1d3337080187cf768423efccbb517bb495ab812c4160ff44e",
    "f64746d3c92b13050ed8d80236a7f0007c3b3f962f5ba793d19a601ebb1df403",
    "44f53520926ec81fbd5a387845beb7df85a96a24ece18738bdcfa6a7822a176d",
    "903293d8f2287ebe10e2374dc1a53e0bc887e592699f02d077d5263cdd55601c",
    "02622ace8f7303a31cafc63f8fc48fdc16e1c8c8d234b2f0d6685282a9076031",
    "20706fd788b2720a1ed2a5dad4952b01f413bcf0e7564de8cdc816689e2db95f",
    "bce83f8ba5dd2fa572864c24ba1810f9522bc6004afe95877ac73241cafdab42",
    "e4549ee16b9aa03099ca208c67adafcafa4c3f3e4e5303de6026e3ca8ff84460",
    "aa52e000df2e16f55fb1032fc33bc42742dad6bd5a8fc0be0167436c5948501f",
    "46376b80f409b29dc2b5f6f0c52591990896e5716f41477cd30085ab7f10301e",
    "e0c418f7c8d9c4cdd7395b93ea124f3ad99021bb681dfc3302a9d99a2e53e64e",
};

Scalar scalarOf(uint64_t v) {
  Scalar s{};
  for (int i = 0; i < 8; ++i) s[i] = static_cast<uint8_t>(v >> (8 * i));
  return s;
}

const Scalar kOrder = [] {
  Scalar s{};
  const Bytes b = fromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  std::copy(b.begin(), b.end(), s.begin());
  return s;
}();

class RistrettoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(RistrettoTest, GeneratorMultiples) {
  RistrettoPoint acc = RistrettoPoint::zero();
  for (uint64_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hexOf(acc.toBytes()), kGeneratorMultiples[i]);
    EXPECT_EQ(hexOf(RistrettoPoint::generator().multiply(scalarOf(i)).toBytes()), kGeneratorMultiples[i]);
    const RistrettoPoint decoded = RistrettoPoint::fromBytes(fromHex(kGeneratorMultiples[i]));
    EXPECT_TRUE(decoded.equals(acc));
    EXPECT_EQ(hexOf(decoded.toBytes()), kGeneratorMultiples[i]);
    acc = acc.add(RistrettoPoint::generator());
  }
}

TEST_F(RistrettoTest, InvalidEncodings) {
  struct Case {
    const char* hex;
    const char* error;
  };
  const char* nonCanonical = "ristretto255: non-canonical encoding";
  const char* invalid = "ristretto255: invalid encoding";
  const Case cases[] = {
      // Field elements of p or more, or with bit 255 set.
      {"00ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", nonCanonical},
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", nonCanonical},
      {"f3ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", nonCanonical},
      {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", nonCanonical},
      {"0000000000000000000000000000000000000000000000000000000000000080", nonCanonical},
      // Negative field elements.
      {"0100000000000000000000000000000000000000000000000000000000000000", nonCanonical},
      {"01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", nonCanonical},
      {"ed57ffd8c914fb201471d1c3d245ce3c746fcbe63a3679d51b6a516ebebe0e20", nonCanonical},
      {"c34c4e1826e5d403b78e246e88aa051c36ccf0aafebffe137d148a2bf9104562", nonCanonical},
      {"c940e5a4404157cfb1628b108db051a8d439e1a421394ec4ebccb9ec92a8ac78", nonCanonical},
      {"47cfc5497c53dc8e61c91d17fd626ffb1c49e2bca94eed052281b510b1117a24", nonCanonical},
      {"f1c6165d33367351b0da8f6e4511010c68174a03b6581212c71c0e1d026c3c72", nonCanonical},
      {"87260f7a2f12495118360f02c26a470f450dadf34a413d21042b43b9d93e1309", nonCanonical},
      // Non-square x^2.
      {"26948d35ca62e643e26a83177332e6b6afeb9d08e4268b650f1f5bbd8d81d371", invalid},
      {"4eac077a713c57b4f4397629a4145982c661f48044dd3f96427d40b147d9742f", invalid},
      {"de6a7b00deadc788eb6b6c8d20c0ae96c2f2019078fa604fee5b87d6e989ad7b", invalid},
      {"bcab477be20861e01e4a0e295284146a510150d9817763caf1a6f4b422d67042", invalid},
      {"2a292df7e32cababbd9de088d1d1abec9fc0440f637ed2fba145094dc14bea08", invalid},
      {"f4a9e534fc0d216c44b218fa0c42d99635a0127ee2e53c712f70609649fdff22", invalid},
      {"8268436f8c4126196cf64b3c7ddbda90746a378625f9813dd9b8457077256731", invalid},
      {"2810e5cbc2cc4d4eece54f61c6f69758e289aa7ab440b3cbeaa21995c2f4232b", invalid},
      // Negative x·y.
      {"3eb858e78f5a7254d8c9731174a94f76755fd3941c0ac93735c07ba14579630e", invalid},
      {"a45fdc55c76448c049a1ab33f17023edfb2be3581e9c7aade8a6125215e04220", invalid},
      {"d483fe813c6ba647ebbfd3ec41adca1c6130c2beeee9d9bf065c8d151c5f396e", invalid},
      {"8a2e1d30050198c65a54483123960ccc38aef6848e1ec8f5f780e8523769ba32", invalid},
      {"32888462f8b486c68ad7dd9610be5192bbeaf3b443951ac1a8118419d9fa097b", invalid},
      {"227142501b9d4355ccba290404bde41575b037693cef1f438c47f8fbf35d1165", invalid},
      {"5c37cc491da847cfeb9281d407efc41e15144c876e0170b499a96a22ed31e01e", invalid},
      {"445425117cb8c90edcbc7c1cc0e74f747f2c1efa5630a967c64f287792a48a4b", invalid},
      // s = -1, so y = 0.
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const Bytes b = fromHex(c.hex);
    // The independent library ignores bit 255, so it only judges the rest.
    if (!(b[31] & 0x80)) {
      EXPECT_EQ(crypto_core_ristretto255_is_valid_point(b.data()), 0);
    }
    try {
      RistrettoPoint::fromBytes(b);
      ADD_FAILURE() << "decoded";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  for (size_t n : {0u, 31u, 33u}) {
    SCOPED_TRACE(n);
    try {
      RistrettoPoint::fromBytes(Bytes(n, 0));
      ADD_FAILURE() << "decoded";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "ristretto255: not 32 bytes");
    }
  }
  // p itself.
  EXPECT_THROW(RistrettoPoint::fromBytes(fromHex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")),
               std::invalid_argument);
}

TEST_F(RistrettoTest, ElementsFromUniformBytes) {
  struct Case {
    const char* label;
    const char* element;
  };
  const Case cases[] = {
      {"Ristretto is traditionally a short shot of espresso coffee",
       "3066f82a1a747d45120d1740f14358531a8f04bbffe6a819f86dfe50f44a0a46"},
      {"made with the normal amount of ground coffee but extracted with",
       "f26e5b6f7d362d2d2a94c5d0e7602cb4773c95a2e5c31a64f133189fa76ed61b"},
      {"about half the amount of water in the same amount of time",
       "006ccd2a9e6867e6a2c5cea83d3302cc9de128dd2a9a57dd8ee7b9d7ffe02826"},
      {"by using a finer grind.", "f8f0c87cf237953c5890aec3998169005dae3eca1fbb04548c635953c817f92a"},
      {"This produces a concentrated shot of coffee per volume.",
       "ae81e7dedf20a497e10c304a765c1767a42d6e06029758d2d7e8ef7cc4c41179"},
      {"Just pulling a normal shot short will produce a weaker shot",
       "e2705652ff9f5e44d3e841bf1c251cf7dddb77d140870d1ab2ed64f1a9ce8628"},
      {"and is not a Ristretto as some believe.", "80bd07262511cdde4863f8a7434cef696750681cb9510eea557088f76d9e5065"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(hexOf(ristrettoFromUniformBytes(sha512(bytesOf(c.label))).toBytes()), c.element);
  }
}

TEST_F(RistrettoTest, ExpandMessageXmdSha512) {
  const Bytes dst = utf8Bytes("QUUX-V01-CS02-with-expander-SHA512-256");
  struct Case {
    const char* msg;
    size_t length;
    const char* out;
  };
  const Case cases[] = {
      {"", 0x20, "6b9a7312411d92f921c6f68ca0b6380730a1a4d982c507211a90964c394179ba"},
      {"abc", 0x20, "0da749f12fbe5483eb066a5f595055679b976e93abe9be6f0f6318bce7aca8dc"},
      {"abcdef0123456789", 0x20, "087e45a86e2939ee8b91100af1583c4938e0f5fc6c9db4b107b83346bc967f58"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    EXPECT_EQ(hexOf(internal::expandMessageXmd(bytesOf(c.msg), dst, c.length)), c.out);
  }
  // The fixed 64-byte form is the same construction.
  EXPECT_EQ(expandMessageXmd(bytesOf("abc"), dst), internal::expandMessageXmd(bytesOf("abc"), dst, 64));
  EXPECT_EQ(expandMessageXmd(bytesOf("abc"), Bytes(255, 'a')).size(), 64u);
  try {
    expandMessageXmd(bytesOf("abc"), Bytes(256, 'a'));
    ADD_FAILURE() << "long DST accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "expand_message_xmd: DST too long");
  }
  EXPECT_TRUE(hashToRistretto255(bytesOf("m"), dst).equals(hashToRistretto255(bytesOf("m"), dst)));
  EXPECT_FALSE(hashToRistretto255(bytesOf("m"), dst).equals(hashToRistretto255(bytesOf("n"), dst)));
}

TEST_F(RistrettoTest, IdentityTorsionAndOrder) {
  EXPECT_TRUE(RistrettoPoint::fromBytes(Bytes(32, 0)).equals(RistrettoPoint::zero()));
  EXPECT_EQ(RistrettoPoint::zero().toBytes(), Bytes(32, 0));
  const RistrettoPoint p = hashToRistretto255(bytesOf("torsion"), bytesOf("dst"));
  // (0, -1) has order 2 and (i, 0)-type points order 4: adding them keeps the element.
  const EdwardsPoint minusOne{FieldElement::zero(), feNeg(FieldElement::one()), FieldElement::one(),
                              FieldElement::zero()};
  const EdwardsPoint order4{curveConstants().sqrtM1, FieldElement::zero(), FieldElement::one(), FieldElement::zero()};
  for (const EdwardsPoint& torsion : {minusOne, order4}) {
    const RistrettoPoint q(p.point().add(torsion));
    EXPECT_TRUE(q.equals(p));
    EXPECT_EQ(q.toBytes(), p.toBytes());
  }
  EXPECT_TRUE(p.multiply(kOrder).equals(RistrettoPoint::zero()));
  EXPECT_EQ(RistrettoPoint::generator().multiply(kOrder).toBytes(), Bytes(32, 0));
  EXPECT_TRUE(p.multiply(Scalar{}).equals(RistrettoPoint::zero()));
}

// An independent implementation agrees on random inputs.
TEST_F(RistrettoTest, AgreesWithIndependentLibrary) {
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const Bytes uniform = secureRandomBytes(64);
    uint8_t theirs[32];
    crypto_core_ristretto255_from_hash(theirs, uniform.data());
    const RistrettoPoint ours = ristrettoFromUniformBytes(uniform);
    ASSERT_EQ(ours.toBytes(), Bytes(theirs, theirs + 32));

    Scalar s{};
    crypto_core_ristretto255_scalar_random(s.data());
    uint8_t product[32];
    ASSERT_EQ(crypto_scalarmult_ristretto255(product, s.data(), theirs), 0);
    const Bytes mine = ours.multiply(s).toBytes();
    ASSERT_EQ(mine, Bytes(product, product + 32));
    ASSERT_EQ(RistrettoPoint::fromBytes(mine).toBytes(), mine);

    // Random bytes (bit 255 clear, which the other library ignores): both
    // accept or both refuse.
    Bytes junk = secureRandomBytes(32);
    junk[31] &= 0x7f;
    bool decoded = true;
    try {
      RistrettoPoint::fromBytes(junk);
    } catch (const std::invalid_argument&) {
      decoded = false;
    }
    ASSERT_EQ(decoded, crypto_core_ristretto255_is_valid_point(junk.data()) == 1);
  }
}

}  // namespace
}  // namespace corvane
