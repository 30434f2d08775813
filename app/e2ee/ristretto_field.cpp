#include "app/e2ee/ristretto_field.h"

#include <stdexcept>

namespace corvane {

namespace {

using u128 = unsigned __int128;
constexpr uint64_t kMask = (uint64_t{1} << 51) - 1;

// Brings every limb below 2^51 (plus a small excess on limb 0).
FieldElement carried(FieldElement r) {
  uint64_t c;
  c = r.limb[0] >> 51, r.limb[0] &= kMask, r.limb[1] += c;
  c = r.limb[1] >> 51, r.limb[1] &= kMask, r.limb[2] += c;
  c = r.limb[2] >> 51, r.limb[2] &= kMask, r.limb[3] += c;
  c = r.limb[3] >> 51, r.limb[3] &= kMask, r.limb[4] += c;
  c = r.limb[4] >> 51, r.limb[4] &= kMask, r.limb[0] += c * 19;
  return r;
}

// Five 128-bit column sums back to limbs below 2^52.
FieldElement reduceWide(u128 r0, u128 r1, u128 r2, u128 r3, u128 r4) {
  FieldElement r;
  r1 += (uint64_t)(r0 >> 51);
  r.limb[0] = (uint64_t)r0 & kMask;
  r2 += (uint64_t)(r1 >> 51);
  r.limb[1] = (uint64_t)r1 & kMask;
  r3 += (uint64_t)(r2 >> 51);
  r.limb[2] = (uint64_t)r2 & kMask;
  r4 += (uint64_t)(r3 >> 51);
  r.limb[3] = (uint64_t)r3 & kMask;
  r.limb[0] += (uint64_t)(r4 >> 51) * 19;
  r.limb[4] = (uint64_t)r4 & kMask;
  r.limb[1] += r.limb[0] >> 51;
  r.limb[0] &= kMask;
  return r;
}

FieldElement squareTimes(FieldElement a, int n) {
  for (int i = 0; i < n; ++i) a = feSquare(a);
  return a;
}

uint64_t load64(const uint8_t* b) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

FieldElement fromHexLe(const char* hex) {
  Bytes b;
  for (int i = 0; i < 64; i += 2) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    b.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  }
  return bytes255ToNumberLe(b);
}

}  // namespace

FieldElement feAdd(const FieldElement& a, const FieldElement& b) {
  FieldElement r;
  for (int i = 0; i < 5; ++i) r.limb[i] = a.limb[i] + b.limb[i];
  return carried(r);
}

FieldElement feSub(const FieldElement& a, const FieldElement& b) {
  // Adds 4p first so no limb goes below zero.
  static constexpr uint64_t k4p0 = (uint64_t{1} << 53) - 76, k4p = (uint64_t{1} << 53) - 4;
  FieldElement r;
  r.limb[0] = a.limb[0] + k4p0 - b.limb[0];
  for (int i = 1; i < 5; ++i) r.limb[i] = a.limb[i] + k4p - b.limb[i];
  return carried(r);
}

FieldElement feMul(const FieldElement& a, const FieldElement& b) {
  const uint64_t *x = a.limb, *y = b.limb;
  const uint64_t y1 = y[1] * 19, y2 = y[2] * 19, y3 = y[3] * 19, y4 = y[4] * 19;
  u128 r0 = (u128)x[0] * y[0] + (u128)x[1] * y4 + (u128)x[2] * y3 + (u128)x[3] * y2 + (u128)x[4] * y1;
  u128 r1 = (u128)x[0] * y[1] + (u128)x[1] * y[0] + (u128)x[2] * y4 + (u128)x[3] * y3 + (u128)x[4] * y2;
  u128 r2 = (u128)x[0] * y[2] + (u128)x[1] * y[1] + (u128)x[2] * y[0] + (u128)x[3] * y4 + (u128)x[4] * y3;
  u128 r3 = (u128)x[0] * y[3] + (u128)x[1] * y[2] + (u128)x[2] * y[1] + (u128)x[3] * y[0] + (u128)x[4] * y4;
  u128 r4 = (u128)x[0] * y[4] + (u128)x[1] * y[3] + (u128)x[2] * y[2] + (u128)x[3] * y[1] + (u128)x[4] * y[0];
  return reduceWide(r0, r1, r2, r3, r4);
}

FieldElement feSquare(const FieldElement& a) {
  const uint64_t* x = a.limb;
  const uint64_t d0 = x[0] * 2, d1 = x[1] * 2, d2 = x[2] * 2 * 19, d3 = x[3] * 19, d4 = x[4] * 19;
  u128 r0 = (u128)x[0] * x[0] + (u128)d4 * d1 + (u128)d2 * x[3];
  u128 r1 = (u128)d0 * x[1] + (u128)d4 * (x[2] * 2) + (u128)d3 * x[3];
  u128 r2 = (u128)d0 * x[2] + (u128)x[1] * x[1] + (u128)d4 * (x[3] * 2);
  u128 r3 = (u128)d0 * x[3] + (u128)d1 * x[2] + (u128)d4 * x[4];
  u128 r4 = (u128)d0 * x[4] + (u128)d1 * x[3] + (u128)x[2] * x[2];
  return reduceWide(r0, r1, r2, r3, r4);
}

FieldElement feNeg(const FieldElement& a) { return feSub(FieldElement::zero(), a); }

FieldElement feInvert(const FieldElement& z) {
  FieldElement t0 = feSquare(z);                  // 2
  FieldElement t1 = feMul(z, squareTimes(t0, 2));  // 9
  t0 = feMul(t0, t1);                             // 11
  FieldElement t2 = feSquare(t0);                 // 22
  t1 = feMul(t1, t2);                             // 2^5 - 1
  t1 = feMul(squareTimes(t1, 5), t1);             // 2^10 - 1
  t2 = feMul(squareTimes(t1, 10), t1);            // 2^20 - 1
  t2 = feMul(squareTimes(t2, 20), t2);            // 2^40 - 1
  t1 = feMul(squareTimes(t2, 10), t1);            // 2^50 - 1
  t2 = feMul(squareTimes(t1, 50), t1);            // 2^100 - 1
  t2 = feMul(squareTimes(t2, 100), t2);           // 2^200 - 1
  t1 = feMul(squareTimes(t2, 50), t1);            // 2^250 - 1
  return feMul(squareTimes(t1, 5), t0);           // 2^255 - 21
}

FieldElement fePow22523(const FieldElement& z) {
  FieldElement t0 = feSquare(z);                  // 2
  FieldElement t1 = feMul(z, squareTimes(t0, 2));  // 9
  t0 = feMul(t0, t1);                             // 11
  t0 = feMul(t1, feSquare(t0));                   // 2^5 - 1
  t1 = feMul(squareTimes(t0, 5), t0);             // 2^10 - 1
  FieldElement t2 = feMul(squareTimes(t1, 10), t1);  // 2^20 - 1
  t2 = feMul(squareTimes(t2, 20), t2);            // 2^40 - 1
  t1 = feMul(squareTimes(t2, 10), t1);            // 2^50 - 1
  t2 = feMul(squareTimes(t1, 50), t1);            // 2^100 - 1
  t2 = feMul(squareTimes(t2, 100), t2);           // 2^200 - 1
  t1 = feMul(squareTimes(t2, 50), t1);            // 2^250 - 1
  return feMul(squareTimes(t1, 2), z);            // 2^252 - 3
}

FieldElement feSelect(const FieldElement& a, const FieldElement& b, bool choose) {
  const uint64_t mask = 0 - static_cast<uint64_t>(choose);
  FieldElement r;
  for (int i = 0; i < 5; ++i) r.limb[i] = a.limb[i] ^ (mask & (a.limb[i] ^ b.limb[i]));
  return r;
}

Bytes numberToBytesLe(const FieldElement& a) {
  FieldElement h = carried(carried(a));
  // q is 1 exactly when h >= p: adding 19 then carries out of bit 255.
  uint64_t q = (h.limb[0] + 19) >> 51;
  q = (h.limb[1] + q) >> 51;
  q = (h.limb[2] + q) >> 51;
  q = (h.limb[3] + q) >> 51;
  q = (h.limb[4] + q) >> 51;
  h.limb[0] += 19 * q;
  uint64_t c;
  c = h.limb[0] >> 51, h.limb[0] &= kMask, h.limb[1] += c;
  c = h.limb[1] >> 51, h.limb[1] &= kMask, h.limb[2] += c;
  c = h.limb[2] >> 51, h.limb[2] &= kMask, h.limb[3] += c;
  c = h.limb[3] >> 51, h.limb[3] &= kMask, h.limb[4] += c;
  h.limb[4] &= kMask;
  const uint64_t w[4] = {h.limb[0] | (h.limb[1] << 51), (h.limb[1] >> 13) | (h.limb[2] << 38),
                         (h.limb[2] >> 26) | (h.limb[3] << 25), (h.limb[3] >> 39) | (h.limb[4] << 12)};
  Bytes out(32);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 8; ++k) out[8 * i + k] = static_cast<uint8_t>(w[i] >> (8 * k));
  }
  return out;
}

FieldElement bytes255ToNumberLe(ByteView b) {
  if (b.size() != 32) throw std::invalid_argument("field element: not 32 bytes");
  const uint64_t w0 = load64(&b[0]), w1 = load64(&b[8]), w2 = load64(&b[16]);
  const uint64_t w3 = load64(&b[24]) & 0x7fffffffffffffff;
  return {{w0 & kMask, ((w0 >> 51) | (w1 << 13)) & kMask, ((w1 >> 38) | (w2 << 26)) & kMask,
           ((w2 >> 25) | (w3 << 39)) & kMask, w3 >> 12}};
}

bool feEqual(const FieldElement& a, const FieldElement& b) {
  const Bytes x = numberToBytesLe(a), y = numberToBytesLe(b);
  uint8_t diff = 0;
  for (size_t i = 0; i < 32; ++i) diff |= x[i] ^ y[i];
  return diff == 0;
}

bool feIsZero(const FieldElement& a) { return feEqual(a, FieldElement::zero()); }

bool isNegativeLe(const FieldElement& a) { return numberToBytesLe(a)[0] & 1; }

FieldElement feAbs(const FieldElement& a) { return feSelect(a, feNeg(a), isNegativeLe(a)); }

UvRatio uvRatio(const FieldElement& u, const FieldElement& v) {
  const CurveConstants& k = curveConstants();
  const FieldElement v3 = feMul(feSquare(v), v);
  const FieldElement v7 = feMul(feSquare(v3), v);
  FieldElement r = feMul(feMul(u, v3), fePow22523(feMul(u, v7)));
  const FieldElement check = feMul(v, feSquare(r));
  const FieldElement negU = feNeg(u);
  const bool correct = feEqual(check, u);
  const bool flipped = feEqual(check, negU);
  const bool flippedI = feEqual(check, feMul(negU, k.sqrtM1));
  r = feSelect(r, feMul(k.sqrtM1, r), static_cast<bool>(flipped | flippedI));
  return {static_cast<bool>(correct | flipped), feAbs(r)};
}

const CurveConstants& curveConstants() {
  static const CurveConstants k = [] {
    CurveConstants c;
    c.edwardsD = fromHexLe("a3785913ca4deb75abd841414d0a700098e879777940c78c73fe6f2bee6c0352");
    c.edwardsK = feAdd(c.edwardsD, c.edwardsD);
    c.sqrtM1 = fromHexLe("b0a00e4a271beec478e42fad0618432fa7d7fb3d99004d2b0bdfc14f8024832b");
    c.invSqrtAMinusD = fromHexLe("ea405d80aafdc899be72415a17162f9d40d801fe917bc216a2fcafcf05896c78");
    c.sqrtAdMinusOne = fromHexLe("1b2e7b49a0f6977ebd54781b0c8e9daffdd1f531c9fc3c0fac48832bbf316937");
    c.oneMinusDSq = fromHexLe("76c15f94c1097ce20f355ecd38a1812ce4df70beddab9499d7e0b3b2a8729002");
    c.dMinusOneSq = fromHexLe("204ded44aa5aad3199191eb02c4a9ed2eb4e9b522fd3dc4c41226cf67ab36859");
    return c;
  }();
  return k;
}

}  // namespace corvane
