// Refuses repeated and stale message counters within a 4096-wide window.
//
//   if (!window.allows(n)) return std::nullopt;
//   auto plain = aeadOpen(key, n, aad, sealed);
//   if (plain) window.commit(n);          // only after the message opened
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

class ReplayWindow {
 public:
  static constexpr int64_t kSize = 4096;

  // True when n is in [0, 2^53 - 1], not committed yet, and above the floor.
  bool allows(int64_t n) const;
  // Records an accepted counter; moves the window up when n is the highest.
  void commit(int64_t n);

  int64_t highest() const { return highest_; }
  int64_t floor() const { return floor_; }
  // The committed counters above the floor, ascending (for tests and logs).
  std::vector<int64_t> seen() const;

 private:
  // Counters in (floor, highest] are distinct modulo kSize, so one bit per
  // slot n % kSize says whether the counter in that slot was seen.
  bool bit(int64_t n) const { return (bits_[slot(n) / 64] >> (slot(n) % 64)) & 1; }
  void setBit(int64_t n) { bits_[slot(n) / 64] |= uint64_t{1} << (slot(n) % 64); }
  void clearBit(int64_t n) { bits_[slot(n) / 64] &= ~(uint64_t{1} << (slot(n) % 64)); }
  static size_t slot(int64_t n) { return static_cast<size_t>(n % kSize); }

  int64_t highest_ = -1;
  int64_t floor_ = -1;
  std::array<uint64_t, kSize / 64> bits_{};
};

}  // namespace corvane
