#include "app/e2ee/ristretto.h"

#include <stdexcept>

#include "app/e2ee/primitives.h"

namespace corvane {

namespace {

EdwardsPoint selectPoint(const EdwardsPoint& a, const EdwardsPoint& b, bool choose) {
  return {feSelect(a.x, b.x, choose), feSelect(a.y, b.y, choose), feSelect(a.z, b.z, choose),
          feSelect(a.t, b.t, choose)};
}

}  // namespace

EdwardsPoint EdwardsPoint::add(const EdwardsPoint& o) const {
  // Unified addition for a = -1 in extended coordinates (add-2008-hwcd-3).
  const FieldElement a = feMul(feSub(y, x), feSub(o.y, o.x));
  const FieldElement b = feMul(feAdd(y, x), feAdd(o.y, o.x));
  const FieldElement c = feMul(feMul(t, curveConstants().edwardsK), o.t);
  const FieldElement zz = feMul(z, o.z);
  const FieldElement d = feAdd(zz, zz);
  const FieldElement e = feSub(b, a), f = feSub(d, c), g = feAdd(d, c), h = feAdd(b, a);
  return {feMul(e, f), feMul(g, h), feMul(f, g), feMul(e, h)};
}

namespace {

// Doubling for a = -1 (dbl-2008-hwcd). It reads only X, Y and Z, so a
// doubling that feeds another doubling can skip T.
EdwardsPoint doubled(const EdwardsPoint& p, bool withT) {
  const FieldElement& x = p.x;
  const FieldElement& y = p.y;
  const FieldElement& z = p.z;
  const FieldElement a = feSquare(x);
  const FieldElement b = feSquare(y);
  const FieldElement zz = feSquare(z);
  const FieldElement c = feAdd(zz, zz);
  const FieldElement d = feNeg(a);
  const FieldElement e = feSub(feSub(feSquare(feAdd(x, y)), a), b);
  const FieldElement g = feAdd(d, b), f = feSub(g, c), h = feSub(d, b);
  return {feMul(e, f), feMul(g, h), feMul(f, g), withT ? feMul(e, h) : FieldElement::zero()};
}

}  // namespace

EdwardsPoint EdwardsPoint::twice() const { return doubled(*this, true); }

EdwardsPoint EdwardsPoint::negate() const { return {feNeg(x), y, z, feNeg(t)}; }

EdwardsPoint EdwardsPoint::multiply(const Scalar& scalar) const {
  std::array<EdwardsPoint, 16> table;
  table[0] = zero();
  table[1] = *this;
  for (size_t i = 2; i < 16; ++i) table[i] = (i % 2 == 0) ? table[i / 2].twice() : table[i - 1].add(*this);
  EdwardsPoint acc = zero();
  for (int i = 63; i >= 0; --i) {
    if (i != 63) acc = doubled(doubled(doubled(doubled(acc, false), false), false), true);
    const unsigned nibble = (scalar[static_cast<size_t>(i / 2)] >> (4 * (i % 2))) & 15;
    EdwardsPoint pick = zero();
    for (unsigned k = 1; k < 16; ++k) pick = selectPoint(pick, table[k], k == nibble);
    acc = acc.add(pick);
  }
  return acc;
}

const RistrettoPoint& RistrettoPoint::generator() {
  static const RistrettoPoint g = fromBytes(
      Bytes{0xe2, 0xf2, 0xae, 0x0a, 0x6a, 0xbc, 0x4e, 0x71, 0xa8, 0x84, 0xa9, 0x61, 0xc5, 0x00, 0x51, 0x5f,
            0x58, 0xe3, 0x0b, 0x6a, 0xa5, 0x82, 0xdd, 0x8d, 0xb6, 0xa6, 0x59, 0x45, 0xe0, 0x8d, 0x2d, 0x76});
  return g;
}

RistrettoPoint RistrettoPoint::fromBytes(ByteView bytes) {
  if (bytes.size() != 32) throw std::invalid_argument("ristretto255: not 32 bytes");
  const FieldElement s = bytes255ToNumberLe(bytes);
  const Bytes canonical = numberToBytesLe(s);
  uint8_t diff = 0;
  for (size_t i = 0; i < 32; ++i) diff |= canonical[i] ^ bytes[i];
  if (diff != 0 || isNegativeLe(s)) throw std::invalid_argument("ristretto255: non-canonical encoding");
  const CurveConstants& k = curveConstants();
  const FieldElement ss = feSquare(s);
  const FieldElement u1 = feSub(FieldElement::one(), ss);
  const FieldElement u2 = feAdd(FieldElement::one(), ss);
  const FieldElement u2sq = feSquare(u2);
  const FieldElement v = feSub(feNeg(feMul(k.edwardsD, feSquare(u1))), u2sq);
  const UvRatio inv = uvRatio(FieldElement::one(), feMul(v, u2sq));
  const FieldElement denX = feMul(inv.r, u2);
  const FieldElement denY = feMul(feMul(inv.r, denX), v);
  const FieldElement x = feAbs(feMul(feAdd(s, s), denX));
  const FieldElement y = feMul(u1, denY);
  const FieldElement t = feMul(x, y);
  if (!inv.wasSquare || isNegativeLe(t) || feIsZero(y)) throw std::invalid_argument("ristretto255: invalid encoding");
  return RistrettoPoint(EdwardsPoint{x, y, FieldElement::one(), t});
}

Bytes RistrettoPoint::toBytes() const {
  const CurveConstants& k = curveConstants();
  const EdwardsPoint& p = p_;
  const FieldElement u1 = feMul(feAdd(p.z, p.y), feSub(p.z, p.y));
  const FieldElement u2 = feMul(p.x, p.y);
  const UvRatio inv = uvRatio(FieldElement::one(), feMul(u1, feSquare(u2)));
  const FieldElement den1 = feMul(inv.r, u1);
  const FieldElement den2 = feMul(inv.r, u2);
  const FieldElement zInv = feMul(feMul(den1, den2), p.t);
  const FieldElement ix = feMul(p.x, k.sqrtM1);
  const FieldElement iy = feMul(p.y, k.sqrtM1);
  const FieldElement enchanted = feMul(den1, k.invSqrtAMinusD);
  const bool rotate = isNegativeLe(feMul(p.t, zInv));
  const FieldElement x = feSelect(p.x, iy, rotate);
  FieldElement y = feSelect(p.y, ix, rotate);
  const FieldElement denInv = feSelect(den2, enchanted, rotate);
  y = feSelect(y, feNeg(y), isNegativeLe(feMul(x, zInv)));
  return numberToBytesLe(feAbs(feMul(denInv, feSub(p.z, y))));
}

bool RistrettoPoint::equals(const RistrettoPoint& o) const {
  const EdwardsPoint &a = p_, &b = o.p_;
  return static_cast<bool>(feEqual(feMul(a.x, b.y), feMul(a.y, b.x)) | feEqual(feMul(a.y, b.y), feMul(a.x, b.x)));
}

EdwardsPoint elligator(const FieldElement& t) {
  const CurveConstants& k = curveConstants();
  const FieldElement one = FieldElement::one();
  const FieldElement r = feMul(k.sqrtM1, feSquare(t));
  const FieldElement u = feMul(feAdd(r, one), k.oneMinusDSq);
  const FieldElement v = feMul(feSub(feNeg(one), feMul(r, k.edwardsD)), feAdd(r, k.edwardsD));
  const UvRatio sq = uvRatio(u, v);
  const FieldElement sPrime = feNeg(feAbs(feMul(sq.r, t)));
  const FieldElement s = feSelect(sPrime, sq.r, sq.wasSquare);
  const FieldElement c = feSelect(r, feNeg(one), sq.wasSquare);
  const FieldElement n = feSub(feMul(feMul(c, feSub(r, one)), k.dMinusOneSq), v);
  const FieldElement w0 = feMul(feAdd(s, s), v);
  const FieldElement w1 = feMul(n, k.sqrtAdMinusOne);
  const FieldElement ss = feSquare(s);
  const FieldElement w2 = feSub(one, ss);
  const FieldElement w3 = feAdd(one, ss);
  return {feMul(w0, w3), feMul(w2, w1), feMul(w1, w3), feMul(w0, w2)};
}

RistrettoPoint ristrettoFromUniformBytes(ByteView bytes64) {
  if (bytes64.size() != 64) throw std::invalid_argument("ristretto255: not 64 bytes");
  const EdwardsPoint p1 = elligator(bytes255ToNumberLe(bytes64.first(32)));
  const EdwardsPoint p2 = elligator(bytes255ToNumberLe(bytes64.subspan(32)));
  return RistrettoPoint(p1.add(p2));
}

Bytes internal::expandMessageXmd(ByteView message, ByteView dst, size_t length) {
  if (dst.size() > 255) throw std::invalid_argument("expand_message_xmd: DST too long");
  const size_t ell = (length + 63) / 64;
  if (ell > 255 || length > 65535) throw std::invalid_argument("expand_message_xmd: length too long");
  Bytes dstPrime(dst.begin(), dst.end());
  dstPrime.push_back(static_cast<uint8_t>(dst.size()));
  const Bytes zPad(128, 0);
  const uint8_t libStr[3] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
  const Bytes b0 = sha512(concatBytes({zPad, message, libStr, dstPrime}));
  Bytes out;
  Bytes bi;
  for (size_t i = 1; i <= ell; ++i) {
    Bytes mixed = b0;
    for (size_t k = 0; k < bi.size(); ++k) mixed[k] ^= bi[k];
    const uint8_t index[1] = {static_cast<uint8_t>(i)};
    bi = sha512(concatBytes({mixed, index, dstPrime}));
    out.insert(out.end(), bi.begin(), bi.end());
  }
  out.resize(length);
  return out;
}

Bytes expandMessageXmd(ByteView message, ByteView dst) { return internal::expandMessageXmd(message, dst, 64); }

RistrettoPoint hashToRistretto255(ByteView message, ByteView dst) {
  return ristrettoFromUniformBytes(expandMessageXmd(message, dst));
}

}  // namespace corvane
