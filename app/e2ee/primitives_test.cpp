#include "app/e2ee/primitives.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <stdexcept>

#include "app/core/wire_counter.h"
#include "app/e2ee/e2ee_test_util.h"

namespace corvane {
namespace {

using testing::fromHex;

const char kSunscreen[] =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
    "be it.";

TEST(Primitives, ShaKnownAnswers) {
  EXPECT_EQ(hexOf(sha256(bytesOf("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hexOf(sha512(bytesOf("abc"))),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
            "454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(Primitives, HmacSha256Rfc4231) {
  struct Case {
    const char* name;
    Bytes key;
    Bytes data;
    const char* tag;
  };
  const Case cases[] = {
      {"1", Bytes(20, 0x0b), utf8Bytes("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", utf8Bytes("Jefe"), utf8Bytes("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", Bytes(20, 0xaa), Bytes(50, 0xdd), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"6", Bytes(131, 0xaa), utf8Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7", Bytes(131, 0xaa),
       utf8Bytes("This is a test using a larger than block-size key and a larger than block-size data. The key "
                 "needs to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hexOf(hmacSha256(c.key, c.data)), c.tag);
  }
}

TEST(Primitives, HkdfRfc5869) {
  struct Case {
    const char* name;
    Bytes ikm;
    Bytes salt;
    Bytes info;
    size_t length;
    const char* okm;
  };
  Bytes ikm2, salt2, info2;
  for (int i = 0; i < 80; ++i) {
    ikm2.push_back(static_cast<uint8_t>(i));
    salt2.push_back(static_cast<uint8_t>(0x60 + i));
    info2.push_back(static_cast<uint8_t>(0xb0 + i));
  }
  const Case cases[] = {
      {"basic", Bytes(22, 0x0b), fromHex("000102030405060708090a0b0c"), fromHex("f0f1f2f3f4f5f6f7f8f9"), 42,
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"long", ikm2, salt2, info2, 82,
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f"
       "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {"no salt or info", Bytes(22, 0x0b), {}, {}, 42,
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hexOf(hkdfSha256(c.ikm, c.info, c.length, c.salt)), c.okm);
  }
  // An empty salt stands for 32 zero bytes.
  EXPECT_EQ(hkdfSha256(Bytes(22, 0x0b), {}, 42), hkdfSha256(Bytes(22, 0x0b), {}, 42, Bytes(32, 0)));
  EXPECT_THROW(hkdfSha256(Bytes(22, 0x0b), {}, 8161), std::invalid_argument);
  EXPECT_EQ(hkdfSha256(Bytes(22, 0x0b), {}, 8160).size(), 8160u);
}

const Bytes kRfcKey = fromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");

TEST(Primitives, ChaCha20Poly1305Rfc8439) {
  const Bytes sealed = internal::aeadSealWithNonce(kRfcKey, fromHex("070000004041424344454647"),
                                                   fromHex("50515253c0c1c2c3c4c5c6c7"), bytesOf(kSunscreen));
  EXPECT_EQ(hexOf(sealed),
            "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a"
            "9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9d"
            "e576d26586cec64b6116"
            "1ae10b594f09e26a7e902ecbd0600691");
}

// The cipher and the authenticator on their own, as the library exposes them.
TEST(Primitives, ChaCha20AndPoly1305PartsRfc8439) {
  Bytes iv = fromHex("01000000000000000000004a00000000");  // block counter 1, then the nonce
  Bytes key = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(sizeof(kSunscreen) - 1);
  int len = 0;
  ASSERT_EQ(EVP_EncryptInit_ex2(ctx, EVP_chacha20(), key.data(), iv.data(), nullptr), 1);
  ASSERT_EQ(EVP_EncryptUpdate(ctx, out.data(), &len, bytesOf(kSunscreen).data(), static_cast<int>(out.size())), 1);
  EVP_CIPHER_CTX_free(ctx);
  EXPECT_EQ(hexOf(out),
            "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab8f593dabcd62b3571639d624"
            "e65152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab77937365af90bbf74a35be6"
            "b40b8eedf2785e42874d");

  Bytes polyKey = fromHex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b");
  Bytes tag(16);
  size_t tagLen = 0;
  const std::string msg = "Cryptographic Forum Research Group";
  ASSERT_NE(EVP_Q_mac(nullptr, "POLY1305", nullptr, nullptr, nullptr, polyKey.data(), polyKey.size(),
                      bytesOf(msg).data(), msg.size(), tag.data(), tag.size(), &tagLen),
            nullptr);
  EXPECT_EQ(hexOf(tag), "a8061dc1305136c6c22b8baf0c0127a9");
}

TEST(Primitives, CounterNonceLayout) {
  EXPECT_EQ(hexOf(counterNonce(1)), "000000000000000100000000");
  EXPECT_EQ(hexOf(counterNonce(kMaxWireCounter)), "001fffffffffffff00000000");
  EXPECT_THROW(counterNonce(kMaxWireCounter + 1), std::out_of_range);
  EXPECT_THROW(counterNonce(-1), std::out_of_range);
}

TEST(Primitives, AeadOpenRefusesEveryChange) {
  const Bytes key(32, 7);
  const Bytes aad = utf8Bytes("aad");
  const Bytes sealed = aeadSeal(key, 5, aad, bytesOf("hello"));
  ASSERT_EQ(sealed.size(), 5u + 16u);
  ASSERT_EQ(aeadOpen(key, 5, aad, sealed), utf8Bytes("hello"));

  auto flipped = [](Bytes b, size_t i) {
    b[i] ^= 1;
    return b;
  };
  struct Case {
    const char* name;
    Bytes key;
    int64_t counter;
    Bytes aad;
    Bytes sealed;
  };
  const Case cases[] = {
      {"ciphertext bit", key, 5, aad, flipped(sealed, 0)},
      {"tag bit", key, 5, aad, flipped(sealed, sealed.size() - 1)},
      {"aad", key, 5, utf8Bytes("aae"), sealed},
      {"counter", key, 6, aad, sealed},
      {"key", Bytes(32, 8), 5, aad, sealed},
      {"short key", Bytes(31, 7), 5, aad, sealed},
      {"counter 2^53", key, kMaxWireCounter + 1, aad, sealed},
      {"negative counter", key, -1, aad, sealed},
      {"15 bytes", key, 5, aad, Bytes(sealed.begin(), sealed.begin() + 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(aeadOpen(c.key, c.counter, c.aad, c.sealed).has_value());
  }
}

TEST(Primitives, AeadEmptyPlaintextAndRangeFailure) {
  const Bytes key(32, 1);
  const Bytes tagOnly = aeadSeal(key, 0, {}, {});
  ASSERT_EQ(tagOnly.size(), 16u);
  EXPECT_EQ(aeadOpen(key, 0, {}, tagOnly), Bytes{});
  try {
    aeadSeal(key, kMaxWireCounter + 1, {}, {});
    ADD_FAILURE() << "sealed with counter 2^53";
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()).rfind("counter", 0), 0u);
  }
  EXPECT_THROW(aeadSeal(Bytes(16, 1), 0, {}, {}), std::invalid_argument);
}

// The context keeps the last key: every switch between keys must still seal
// exactly what an independent implementation seals under the key asked for.
TEST(Primitives, AeadSealsUnderTheKeyOfEachCall) {
  ASSERT_GE(sodium_init(), 0);
  const Bytes keyA(32, 0xa1), keyB(32, 0xb2);
  const Bytes aad = utf8Bytes("1|agents_list||p|");
  const Bytes plain = utf8Bytes(kSunscreen);
  struct Case {
    const char* name;
    const Bytes* key;
    const Bytes* other;
  };
  const Case cases[] = {{"first key", &keyA, &keyB}, {"switch", &keyB, &keyA}, {"back", &keyA, &keyB},
                        {"same again", &keyA, &keyB}, {"switch again", &keyB, &keyA}};
  int64_t counter = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto nonce = counterNonce(counter);
    Bytes expected(plain.size() + 16);
    crypto_aead_chacha20poly1305_ietf_encrypt(expected.data(), nullptr, plain.data(), plain.size(), aad.data(),
                                              aad.size(), nullptr, nonce.data(), c.key->data());
    const Bytes sealed = aeadSeal(*c.key, counter, aad, plain);
    EXPECT_EQ(sealed, expected);
    EXPECT_FALSE(aeadOpen(*c.other, counter, aad, sealed).has_value());
    EXPECT_EQ(aeadOpen(*c.key, counter, aad, sealed), plain);
    ++counter;
  }
}

TEST(Primitives, AeadInPlace) {
  const Bytes key(32, 3);
  const Bytes aad = utf8Bytes("aad");
  const Bytes plain = utf8Bytes(kSunscreen);
  Bytes buffer = plain;
  buffer.resize(plain.size() + kAeadTagSize);
  aeadSealInto(key, 9, aad, ByteView(buffer).first(plain.size()), buffer.data());
  EXPECT_EQ(buffer, aeadSeal(key, 9, aad, plain));

  Bytes opened = buffer;
  ASSERT_TRUE(aeadOpenInPlace(key, 9, aad, opened));
  EXPECT_EQ(Bytes(opened.begin(), opened.end() - kAeadTagSize), plain);

  // A refused message leaves no unauthenticated plaintext behind.
  Bytes tampered = buffer;
  tampered.back() ^= 1;
  EXPECT_FALSE(aeadOpenInPlace(key, 9, aad, tampered));
  EXPECT_EQ(tampered, Bytes(buffer.size(), 0));
}

}  // namespace
}  // namespace corvane
