// Arithmetic modulo p = 2^255 - 19 in five 51-bit limbs, and the curve
// constants of ristretto255. Every operation takes the same time whatever
// the values, so secret scalars and points leave no timing trace.
//
//   FieldElement x = bytes255ToNumberLe(bytes);
//   auto [square, r] = uvRatio(u, v);
//   Bytes out = numberToBytesLe(r);
#pragma once

#include <cstdint>

#include "app/e2ee/bytes.h"

namespace corvane {

struct FieldElement {
  // Value = sum limb[i] * 2^(51 i); limbs stay below 2^52 between operations.
  uint64_t limb[5] = {0, 0, 0, 0, 0};

  static FieldElement zero() { return {}; }
  static FieldElement one() { return {{1, 0, 0, 0, 0}}; }
};

FieldElement feAdd(const FieldElement& a, const FieldElement& b);
FieldElement feSub(const FieldElement& a, const FieldElement& b);
FieldElement feMul(const FieldElement& a, const FieldElement& b);
FieldElement feSquare(const FieldElement& a);
FieldElement feNeg(const FieldElement& a);
// a^(p - 2), which is 1/a for a != 0 and 0 for a = 0.
FieldElement feInvert(const FieldElement& a);
// a^((p - 5) / 8), the core of the square root.
FieldElement fePow22523(const FieldElement& a);
// `b` when `choose` is true, else `a`, without a branch.
FieldElement feSelect(const FieldElement& a, const FieldElement& b, bool choose);
bool feEqual(const FieldElement& a, const FieldElement& b);
bool feIsZero(const FieldElement& a);
// Odd after reduction.
bool isNegativeLe(const FieldElement& a);
// |a|: a or -a, whichever is even.
FieldElement feAbs(const FieldElement& a);

// 32 bytes little-endian, fully reduced.
Bytes numberToBytesLe(const FieldElement& a);
// The 32 bytes with bit 255 cleared, as a field element (reduced on output).
FieldElement bytes255ToNumberLe(ByteView bytes32);

struct UvRatio {
  bool wasSquare;
  FieldElement r;  // non-negative
};
// SQRT_RATIO_M1 (u, v): sqrt(u / v) or sqrt(i u / v).
UvRatio uvRatio(const FieldElement& u, const FieldElement& v);

// Curve constants, made once.
struct CurveConstants {
  FieldElement edwardsD;
  FieldElement edwardsK;  // 2 d
  FieldElement sqrtM1;
  FieldElement invSqrtAMinusD;
  FieldElement sqrtAdMinusOne;
  FieldElement oneMinusDSq;
  FieldElement dMinusOneSq;
};
const CurveConstants& curveConstants();

}  // namespace corvane
