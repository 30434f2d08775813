// Sealed terminal frames: hostile bytes never open, and a frame built from
// the input seals and opens to itself (or is refused for its size).
#include <algorithm>

#include "app/e2ee/e2ee_test_util.h"
#include "app/e2ee/terminal_cipher.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Bytes key(32, 0x17);
  static const testing::TestTerminalCodec codec{};
  FUZZ_CHECK(!openTerminalBinary(key, ByteView(data, size), codec).has_value());
  if (size < 3) return 0;
  auto kind = terminalKindFromCode(data[0]);
  if (!kind) return 0;
  FUZZ_CHECK(terminalKindCode(*kind) == data[0]);
  TerminalBinaryFrame frame;
  frame.kind = *kind;
  frame.compressed = data[1] & 1;
  if (data[1] & 2) frame.requestId = std::string(reinterpret_cast<const char*>(data + 3), std::min<size_t>(data[2] % 64, size - 3));
  size_t bodyAt = 3 + (frame.requestId ? frame.requestId->size() : 0);
  frame.payload.assign(data + bodyAt, data + size);
  int64_t counter = data[2];
  auto sealed = sealTerminalBinary(key, counter, frame, codec);
  if (!sealed) return 0;
  auto opened = openTerminalBinary(key, *sealed, codec);
  FUZZ_CHECK(opened.has_value());
  FUZZ_CHECK(opened->counter == counter);
  FUZZ_CHECK(opened->frame == frame);
  // A changed byte anywhere makes it fail to open.
  Bytes tampered = *sealed;
  tampered[data[2] % tampered.size()] ^= 0x01;
  FUZZ_CHECK(!openTerminalBinary(key, tampered, codec).has_value());
  return 0;
}
