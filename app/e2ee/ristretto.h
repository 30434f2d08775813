// Edwards points, ristretto255 elements, the element derivation from 64
// uniform bytes and the hash to the group with expand_message_xmd (SHA-512).
// Scalar multiplication runs a fixed 4-bit window with table look-ups that
// touch every entry, so its timing does not depend on the scalar.
//
//   RistrettoPoint g = hashToRistretto255(message, dst);
//   Bytes share = g.multiply(scalar).toBytes();
//   RistrettoPoint peer = RistrettoPoint::fromBytes(share);   // throws on bad bytes
#pragma once

#include <array>

#include "app/e2ee/bytes.h"
#include "app/e2ee/ristretto_field.h"

namespace corvane {

// A scalar as 32 little-endian bytes.
using Scalar = std::array<uint8_t, 32>;

struct EdwardsPoint {
  FieldElement x, y, z, t;

  static EdwardsPoint zero() { return {FieldElement::zero(), FieldElement::one(), FieldElement::one(), FieldElement::zero()}; }
  EdwardsPoint add(const EdwardsPoint& o) const;
  EdwardsPoint twice() const;
  EdwardsPoint negate() const;
  // scalar · point for any 256-bit scalar; 0 gives zero().
  EdwardsPoint multiply(const Scalar& scalar) const;
};

class RistrettoPoint {
 public:
  RistrettoPoint() : p_(EdwardsPoint::zero()) {}
  explicit RistrettoPoint(const EdwardsPoint& p) : p_(p) {}

  static RistrettoPoint zero() { return RistrettoPoint(); }
  // The standard generator (the edwards25519 base point).
  static const RistrettoPoint& generator();
  // Decodes 32 bytes. Throws std::invalid_argument with
  // "ristretto255: not 32 bytes", "ristretto255: non-canonical encoding" or
  // "ristretto255: invalid encoding".
  static RistrettoPoint fromBytes(ByteView bytes);
  // The canonical 32-byte encoding; equal elements give equal bytes.
  Bytes toBytes() const;
  bool equals(const RistrettoPoint& o) const;
  RistrettoPoint add(const RistrettoPoint& o) const { return RistrettoPoint(p_.add(o.p_)); }
  RistrettoPoint multiply(const Scalar& scalar) const { return RistrettoPoint(p_.multiply(scalar)); }
  const EdwardsPoint& point() const { return p_; }

 private:
  EdwardsPoint p_;
};

// The MAP of the element derivation, for one field element.
EdwardsPoint elligator(const FieldElement& t);
// The element of 64 uniform bytes: MAP of each half, added.
RistrettoPoint ristrettoFromUniformBytes(ByteView bytes64);

// RFC 9380 expand_message_xmd with SHA-512, 64 bytes out. Throws
// std::invalid_argument "expand_message_xmd: DST too long" for a tag over 255
// bytes.
Bytes expandMessageXmd(ByteView message, ByteView dst);
RistrettoPoint hashToRistretto255(ByteView message, ByteView dst);

namespace internal {
// expand_message_xmd for any output length up to 255 blocks.
Bytes expandMessageXmd(ByteView message, ByteView dst, size_t length);
}  // namespace internal

}  // namespace corvane
