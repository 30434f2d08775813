#include "app/e2ee/scrypt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sodium.h>

#include "app/e2ee/e2ee_test_util.h"
#include "app/e2ee/primitives.h"

namespace corvane {
namespace {

using testing::fromHex;

std::vector<uint32_t> wordsOf(const Bytes& b) {
  std::vector<uint32_t> w(b.size() / 4);
  for (size_t i = 0; i < w.size(); ++i) {
    w[i] = b[4 * i] | (b[4 * i + 1] << 8) | (b[4 * i + 2] << 16) | (uint32_t{b[4 * i + 3]} << 24);
  }
  return w;
}

Bytes bytesOfWords(const std::vector<uint32_t>& w) {
  Bytes b;
  for (uint32_t v : w) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  return b;
}

const char kBlockMixInput[] =
    "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad89f68f4811d1e87bcc3bd7400a9ffd29094f0184639574f3"
    "9ae5a1315217bcd7894991447213bb226c25b54da86370fbcd984380374666bb8ffcb5bf40c254b067d27c51ce4ad5fed829c90b505a571b"
    "7f4d1cad6a523cda770e67bceaaf7e89";

TEST(Scrypt, Salsa20x8Rfc7914) {
  std::vector<uint32_t> w = wordsOf(fromHex(
      "7e879a214f3ec9867ca940e641718f26baee555b8c61c1b50df846116dcd3b1dee24f319df9b3d8514121e4b5ac5aa3276021d2909c748"
      "29edebc68db8b8c25e"));
  internal::salsa20x8(w.data());
  EXPECT_EQ(hexOf(bytesOfWords(w)),
            "a41f859c6608cc993b81cacb020cef05044b2181a2fd337dfd7b1c6396682f29b4393168e3c9e6bcfe6bc5b7a06d96bae424cc102c"
            "91745c24ad673dc7618f81");
}

TEST(Scrypt, BlockMixRfc7914) {
  const std::vector<uint32_t> in = wordsOf(fromHex(kBlockMixInput));
  std::vector<uint32_t> out(in.size());
  internal::blockMix(in.data(), out.data(), 1);
  EXPECT_EQ(hexOf(bytesOfWords(out)),
            "a41f859c6608cc993b81cacb020cef05044b2181a2fd337dfd7b1c6396682f29b4393168e3c9e6bcfe6bc5b7a06d96bae424cc102c"
            "91745c24ad673dc7618f8120edc975323881a80540f64c162dcd3c21077cfe5f8d5fe2b1a4168f953678b77d3b3d803b60e4ab9209"
            "96e59b4d53b65d2a225877d5edf5842cb9f14eefe425");
}

TEST(Scrypt, RoMixRfc7914) {
  EXPECT_EQ(hexOf(internal::roMix(fromHex(kBlockMixInput), 16, 1)),
            "79ccc193629debca047f0b70604bf6b62ce3dd4a9626e355fafc6198e6ea2b46d58413673b99b029d665c357601fb426a0b2f4bba2"
            "00ee9f0a43d19b571a9c71ef1142e65d5a266fddca832ce59faa7cac0b9cf1be2bffca300d01ee387619c4ae12fd4438f203a0e4e1"
            "c47ec314861f4e9087cb33396a6873e8f9d2539a4b8e");
}

TEST(Scrypt, Pbkdf2Rfc7914) {
  EXPECT_EQ(hexOf(internal::pbkdf2Once(bytesOf("passwd"), bytesOf("salt"), 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1"
            "e30bd509112041d3a19783");
}

TEST(Scrypt, FullVectorsRfc7914) {
  struct Case {
    const char* password;
    const char* salt;
    uint64_t n;
    uint32_t r;
    uint32_t p;
    const char* out;
  };
  const Case cases[] = {
      {"", "", 16, 1, 1,
       "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628"
       "cf35e20c38d18906"},
      {"password", "NaCl", 1024, 8, 16,
       "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d"
       "8360cbdfa2cc0640"},
      {"pleaseletmein", "SodiumChloride", 16384, 8, 1,
       "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40"
       "dfcf017b45575887"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(hexOf(internal::scryptWith(bytesOf(c.password), bytesOf(c.salt), c.n, c.r, c.p, 64)), c.out);
  }
}

// The fixed parameters against two independent implementations.
TEST(Scrypt, FixedParametersAgreeWithIndependentLibraries) {
  ASSERT_GE(sodium_init(), 0);
  const Bytes password = utf8Bytes("correct horse");
  const Bytes salt = sha256(bytesOf("machine"));
  const Bytes ours = scrypt(password, salt);
  ASSERT_EQ(ours.size(), 32u);
  Bytes openssl(32);
  ASSERT_EQ(EVP_PBE_scrypt(reinterpret_cast<const char*>(password.data()), password.size(), salt.data(), salt.size(),
                           kScryptN, kScryptR, 1, 256ull * 1024 * 1024, openssl.data(), openssl.size()),
            1);
  EXPECT_EQ(ours, openssl);
}

// Small costs keep a few hundred random comparisons quick.
TEST(Scrypt, RandomInputsAgreeWithIndependentLibrary) {
  ASSERT_GE(sodium_init(), 0);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const Bytes seed = secureRandomBytes(4);
    const Bytes password = secureRandomBytes(seed[0] % 40);
    const Bytes salt = secureRandomBytes(seed[1] % 40);
    const uint64_t n = uint64_t{2} << (seed[2] % 6);
    const uint32_t r = 1 + seed[3] % 4;
    const uint32_t p = 1 + seed[3] / 128;
    const size_t length = 16 + seed[0] % 50;
    Bytes theirs(length);
    // The other library wants non-null pointers even for empty inputs.
    static const uint8_t kNone = 0;
    ASSERT_EQ(crypto_pwhash_scryptsalsa208sha256_ll(password.empty() ? &kNone : password.data(), password.size(),
                                                    salt.empty() ? &kNone : salt.data(), salt.size(), n, r, p,
                                                    theirs.data(), theirs.size()),
              0);
    ASSERT_EQ(internal::scryptWith(password, salt, n, r, p, length), theirs);
  }
}

}  // namespace
}  // namespace corvane
