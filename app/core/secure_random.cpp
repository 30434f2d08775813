#include "app/core/secure_random.h"

#include <climits>
#include <stdexcept>

#include <openssl/rand.h>

namespace corvane {

void fillSecureRandom(std::span<unsigned char> out) {
  if (out.empty()) return;
  if (out.size() > static_cast<size_t>(INT_MAX) || RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    throw std::runtime_error("secure random source failed");
  }
}

std::string secureRandomString(size_t count) {
  std::string out(count, '\0');
  fillSecureRandom({reinterpret_cast<unsigned char*>(out.data()), out.size()});
  return out;
}

}  // namespace corvane
