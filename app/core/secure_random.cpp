#include "app/core/secure_random.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <stdexcept>

#include <openssl/rand.h>

namespace corvane {

void fillSecureRandom(std::span<unsigned char> out) {
  if (out.empty()) return;
  if (out.size() > static_cast<size_t>(INT_MAX) || RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    throw std::runtime_error("secure random source failed");
  }
}

void fillSecureRandomBuffered(std::span<unsigned char> out) {
  thread_local std::array<unsigned char, 4096> store{};
  thread_local size_t used = store.size();
  while (!out.empty()) {
    if (used == store.size()) {
      fillSecureRandom(store);
      used = 0;
    }
    const size_t n = std::min(out.size(), store.size() - used);
    std::memcpy(out.data(), store.data() + used, n);
    // Each byte is handed out once.
    std::memset(store.data() + used, 0, n);
    used += n;
    out = out.subspan(n);
  }
}

std::string secureRandomString(size_t count) {
  std::string out(count, '\0');
  fillSecureRandom({reinterpret_cast<unsigned char*>(out.data()), out.size()});
  return out;
}

}  // namespace corvane
