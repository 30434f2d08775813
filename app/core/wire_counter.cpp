#include "app/core/wire_counter.h"

#include <stdexcept>
#include <string>

namespace corvane {

namespace {
void writeWord(std::span<uint8_t> bytes, size_t at, uint32_t w) {
  bytes[at] = static_cast<uint8_t>(w >> 24);
  bytes[at + 1] = static_cast<uint8_t>(w >> 16);
  bytes[at + 2] = static_cast<uint8_t>(w >> 8);
  bytes[at + 3] = static_cast<uint8_t>(w);
}
}  // namespace

void writeWireCounter(std::span<uint8_t> bytes, size_t offset, int64_t counter) {
  if (counter < 0 || counter > kMaxWireCounter) {
    throw std::out_of_range("counter: " + std::to_string(counter) + " is not in [0, 9007199254740991]");
  }
  if (offset > bytes.size() || bytes.size() - offset < 8) {
    throw std::out_of_range("offset: " + std::to_string(offset) + " leaves fewer than 8 bytes");
  }
  const auto c = static_cast<uint64_t>(counter);
  writeWord(bytes, offset, static_cast<uint32_t>(c >> 32));
  writeWord(bytes, offset + 4, static_cast<uint32_t>(c));
}

}  // namespace corvane
