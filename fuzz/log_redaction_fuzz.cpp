// Log redaction on hostile text: redacting twice changes nothing more, and
// the time taken stays linear in the input (checked on the input repeated
// to 64 KiB, where a quadratic rule takes seconds).
#include <chrono>

#include "app/logging/log_redaction.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::textOf(data, size);
  std::string once = redactSecretsInText(text);
  FUZZ_CHECK(redactSecretsInText(once) == once);
  if (size == 0) return 0;
  std::string repeated;
  while (repeated.size() < 64 * 1024) repeated.append(text);
  auto start = std::chrono::steady_clock::now();
  std::string longOnce = redactSecretsInText(repeated);
  FUZZ_CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(2));
  FUZZ_CHECK(redactSecretsInText(longOnce) == longOnce);
  return 0;
}
