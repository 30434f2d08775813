#include "app/e2ee/keys.h"

#include <gtest/gtest.h>

#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/e2ee_test_util.h"
#include "app/e2ee/primitives.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using testing::fromHex;

TEST(Keys, Ed25519Rfc8032) {
  struct Case {
    const char* name;
    const char* seed;
    const char* pub;
    const char* msg;
    const char* sig;
  };
  const Case cases[] = {
      {"1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
       "e24655141438e7a100b"},
      {"2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
       "aeeb00d291612bb0c00"},
      {"3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
       "28dc027beceea1ec40a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes seed = fromHex(c.seed), msg = fromHex(c.msg), sig = fromHex(c.sig);
    EXPECT_EQ(hexOf(ed25519PublicKey(seed)), c.pub);
    EXPECT_EQ(hexOf(ed25519Sign(seed, msg)), c.sig);
    EXPECT_TRUE(ed25519Verify(fromHex(c.pub), msg, sig));
  }
}

TEST(Keys, VerifySignatureFailsWithoutThrowing) {
  const Bytes seed(32, 3);
  const Bytes pub = ed25519PublicKey(seed);
  const Bytes msg = utf8Bytes("message");
  const Bytes sig = ed25519Sign(seed, msg);
  Bytes badSig = sig;
  badSig[10] ^= 4;
  struct Case {
    const char* name;
    Bytes pub;
    Bytes msg;
    Bytes sig;
  };
  const Case cases[] = {
      {"31-byte key", Bytes(pub.begin(), pub.begin() + 31), msg, sig},
      {"63-byte signature", pub, msg, Bytes(sig.begin(), sig.begin() + 63)},
      {"other message", pub, utf8Bytes("messagf"), sig},
      {"tampered signature", pub, msg, badSig},
      {"other key", ed25519PublicKey(Bytes(32, 4)), msg, sig},
      {"key not on the curve", Bytes(32, 0xff), msg, sig},
  };
  FakeLoop loop;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Future<bool> f = verifySignature(c.pub, c.msg, c.sig);
    loop.runUntilIdle();
    EXPECT_FALSE(f.value());
  }
}

TEST(Keys, FingerprintShape) {
  for (const Bytes& key : {Bytes(32, 0), Bytes(32, 0xab), secureRandomBytes(32)}) {
    const std::string fp = fingerprint(key);
    // 16 digits and three two-byte middle dots.
    ASSERT_EQ(fp.size(), 16u + 3u * 2u);
    const std::string hex = hexOf(sha256(key)).substr(0, 16);
    std::string upper;
    for (char c : hex) upper.push_back(static_cast<char>(std::toupper(c)));
    EXPECT_EQ(fp, upper.substr(0, 4) + "\u00B7" + upper.substr(4, 4) + "\u00B7" + upper.substr(8, 4) + "\u00B7" +
                      upper.substr(12, 4));
  }
}

TEST(Keys, HandshakeMessagesAndSessionKeys) {
  const Bytes client(32, 1), daemon(32, 2);
  EXPECT_EQ(helloMessage("m1", client), lvCat({e2ee_labels::kHelloSignatureLabel, std::string_view("m1"), client}));
  EXPECT_EQ(welcomeMessage("m1", client, daemon),
            lvCat({e2ee_labels::kWelcomeSignatureLabel, std::string_view("m1"), client, daemon}));

  const Ephemeral a = Ephemeral::fromPrivateKey(secureRandomBytes(32));
  const Ephemeral b = Ephemeral::fromPrivateKey(secureRandomBytes(32));
  const SessionKeys ka = sessionKeys(a, b.publicKey(), "m1", a.publicKey(), b.publicKey());
  const SessionKeys kb = sessionKeys(b, a.publicKey(), "m1", a.publicKey(), b.publicKey());
  EXPECT_EQ(ka.toDaemon, kb.toDaemon);
  EXPECT_EQ(ka.fromDaemon, kb.fromDaemon);
  EXPECT_NE(ka.toDaemon, ka.fromDaemon);
  const Bytes expected = hkdfSha256(a.sharedSecret(b.publicKey()), bytesOf(e2ee_labels::kSessionKeyLabel), 64,
                                    lvCat({std::string_view("m1"), a.publicKey(), b.publicKey()}));
  EXPECT_EQ(concatBytes({ka.toDaemon, ka.fromDaemon}), expected);
  EXPECT_NE(sessionKeys(a, b.publicKey(), "m2", a.publicKey(), b.publicKey()).toDaemon, ka.toDaemon);
}

}  // namespace
}  // namespace corvane
