#include "app/e2ee/replay_window.h"

#include <algorithm>

#include "app/core/wire_counter.h"

namespace corvane {

bool ReplayWindow::allows(int64_t n) const {
  if (n < 0 || n > kMaxWireCounter) return false;
  if (highest_ == -1) return true;
  if (n <= highest_ - kSize) return false;
  return n > highest_ || !bit(n);
}

void ReplayWindow::commit(int64_t n) {
  // Counters at or below the floor are refused by allows() and have no slot.
  if (n < 0 || n > kMaxWireCounter || n <= floor_) return;
  if (n <= highest_) {
    setBit(n);
    return;
  }
  // The slots of highest+1 .. n held counters that now fall below the floor.
  if (highest_ == -1 || n - highest_ >= kSize) {
    bits_.fill(0);
  } else {
    for (int64_t c = highest_ + 1; c <= n; ++c) clearBit(c);
  }
  setBit(n);
  highest_ = n;
  floor_ = std::max<int64_t>(-1, n - kSize);
}

std::vector<int64_t> ReplayWindow::seen() const {
  std::vector<int64_t> out;
  for (int64_t c = floor_ + 1; c <= highest_; ++c) {
    if (bit(c)) out.push_back(c);
  }
  return out;
}

}  // namespace corvane
