#include "app/e2ee/ristretto_field.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>

#include "app/e2ee/e2ee_test_util.h"

namespace corvane {
namespace {

using testing::fromHex;

// Little-endian bytes to and from an independent big-number type.
BIGNUM* bnOf(ByteView le) {
  Bytes be(le.rbegin(), le.rend());
  return BN_bin2bn(be.data(), static_cast<int>(be.size()), nullptr);
}

Bytes leOf(const BIGNUM* bn) {
  Bytes be(32, 0);
  BN_bn2binpad(bn, be.data(), 32);
  return Bytes(be.rbegin(), be.rend());
}

TEST(RistrettoField, ReducesEveryEncoding) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "0000000000000000000000000000000000000000000000000000000000000000"},  // p
      {"eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "0100000000000000000000000000000000000000000000000000000000000000"},  // p + 1
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "1200000000000000000000000000000000000000000000000000000000000000"},  // bit 255 cleared, then 2^255 - 1 - p
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},  // p - 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(hexOf(numberToBytesLe(bytes255ToNumberLe(fromHex(c.in)))), c.out);
  }
  EXPECT_TRUE(isNegativeLe(FieldElement::one()));
  EXPECT_FALSE(isNegativeLe(feNeg(FieldElement::one())));
  EXPECT_TRUE(feIsZero(feSub(FieldElement::one(), FieldElement::one())));
}

TEST(RistrettoField, ConstantsHoldTheirRelations) {
  const CurveConstants& k = curveConstants();
  const FieldElement one = FieldElement::one(), minusOne = feNeg(one);
  EXPECT_TRUE(feEqual(feSquare(k.sqrtM1), minusOne));
  // d · 121666 = -121665
  EXPECT_TRUE(feEqual(feMul(k.edwardsD, bytes255ToNumberLe(fromHex(
                                           "42db010000000000000000000000000000000000000000000000000000000000"))),
                      bytes255ToNumberLe(fromHex("ac24feffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"))));
  EXPECT_TRUE(feEqual(k.edwardsK, feAdd(k.edwardsD, k.edwardsD)));
  EXPECT_TRUE(feEqual(feMul(feSquare(k.invSqrtAMinusD), feSub(minusOne, k.edwardsD)), one));
  EXPECT_TRUE(feEqual(feSquare(k.sqrtAdMinusOne), feSub(feNeg(k.edwardsD), one)));
  EXPECT_TRUE(feEqual(k.oneMinusDSq, feSub(one, feSquare(k.edwardsD))));
  EXPECT_TRUE(feEqual(k.dMinusOneSq, feSquare(feSub(k.edwardsD, one))));
}

TEST(RistrettoField, ArithmeticAgreesWithBigNumbers) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* p = bnOf(fromHex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"));
  BIGNUM* r = BN_new();
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    Bytes ab = secureRandomBytes(32), bb = secureRandomBytes(32);
    ab[31] &= 0x7f;
    bb[31] &= 0x7f;
    const FieldElement a = bytes255ToNumberLe(ab), b = bytes255ToNumberLe(bb);
    BIGNUM *x = bnOf(ab), *y = bnOf(bb);
    BN_mod_mul(r, x, y, p, ctx);
    ASSERT_EQ(numberToBytesLe(feMul(a, b)), leOf(r));
    BN_mod_sqr(r, x, p, ctx);
    ASSERT_EQ(numberToBytesLe(feSquare(a)), leOf(r));
    BN_mod_add(r, x, y, p, ctx);
    ASSERT_EQ(numberToBytesLe(feAdd(a, b)), leOf(r));
    BN_mod_sub(r, x, y, p, ctx);
    ASSERT_EQ(numberToBytesLe(feSub(a, b)), leOf(r));
    BN_mod_inverse(r, x, p, ctx);
    ASSERT_EQ(numberToBytesLe(feInvert(a)), leOf(r));
    // uvRatio: when u/v is a square, r^2 v = u and r is non-negative.
    const UvRatio q = uvRatio(a, b);
    if (q.wasSquare) {
      ASSERT_TRUE(feEqual(feMul(feSquare(q.r), b), a));
    } else {
      ASSERT_TRUE(feEqual(feMul(feSquare(q.r), b), feMul(a, curveConstants().sqrtM1)));
    }
    ASSERT_FALSE(isNegativeLe(q.r));
    BN_free(x);
    BN_free(y);
  }
  BN_free(r);
  BN_free(p);
  BN_CTX_free(ctx);
}

}  // namespace
}  // namespace corvane
