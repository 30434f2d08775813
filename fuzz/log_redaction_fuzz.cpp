// Log redaction on hostile text: redacting twice changes nothing more, and
// the time taken stays linear in the input (checked on the input repeated
// to 64 KiB, where a quadratic rule takes seconds under the sanitizers).
#include <chrono>

#include "app/logging/log_redaction.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::textOf(data, size);
  std::string once = redactSecretsInText(text);
  FUZZ_CHECK(redactSecretsInText(once) == once);
  // The long check costs a thousand short ones: one input in sixteen, by
  // its first byte, so the fuzzer can still steer inputs into it.
  if (size == 0 || data[0] % 16 != 0) return 0;
  std::string repeated;
  while (repeated.size() < 64 * 1024) repeated.append(text);
  auto start = std::chrono::steady_clock::now();
  std::string longOnce = redactSecretsInText(repeated);
  FUZZ_CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(2));
  FUZZ_CHECK(redactSecretsInText(longOnce) == longOnce);
  return 0;
}
