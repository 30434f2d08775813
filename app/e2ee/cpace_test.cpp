#include "app/e2ee/cpace.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "app/e2ee/e2ee_errors.h"
#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/e2ee_test_util.h"
#include "app/e2ee/keys.h"
#include "app/e2ee/password_pake.h"
#include "app/e2ee/primitives.h"
#include "app/e2ee/scrypt.h"
#include "tools/fake_e2ee_peer/fake_pairing_daemon.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using testing::fromHex;

const Bytes kOrder64 = [] {
  Bytes b = fromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  b.resize(64, 0);
  return b;
}();

TEST(Cpace, ScalarReductionAgreesWithIndependentLibrary) {
  ASSERT_GE(sodium_init(), 0);
  std::vector<Bytes> inputs = {Bytes(64, 0), Bytes(64, 0xff), kOrder64};
  for (int i = 0; i < 300; ++i) inputs.push_back(secureRandomBytes(64));
  for (const Bytes& in : inputs) {
    SCOPED_TRACE(hexOf(in));
    uint8_t theirs[32];
    crypto_core_ristretto255_scalar_reduce(theirs, in.data());
    const Scalar ours = reduceScalar64(in);
    ASSERT_EQ(Bytes(ours.begin(), ours.end()), Bytes(theirs, theirs + 32));
  }
}

TEST(Cpace, RandScalarRedrawsZeroAndGivesUp) {
  int draws = 0;
  const Bytes nonZero = secureRandomBytes(64);
  auto zeroThenRandom = [&](size_t n) {
    ++draws;
    return draws < 3 ? (draws == 1 ? Bytes(n, 0) : kOrder64) : nonZero;
  };
  EXPECT_EQ(randScalar(zeroThenRandom), reduceScalar64(nonZero));
  EXPECT_EQ(draws, 3);

  draws = 0;
  try {
    randScalar([&](size_t n) {
      ++draws;
      return Bytes(n, 0);
    });
    ADD_FAILURE() << "no failure";
  } catch (const E2eeStateFailure& e) {
    EXPECT_STREQ(e.what(), "randScalar: exhausted");
  }
  EXPECT_EQ(draws, 8);
}

TEST(Cpace, SharedPointRefusals) {
  const Scalar y = randScalar();
  Bytes topBit = RistrettoPoint::generator().toBytes();
  topBit[31] |= 0x80;
  struct Case {
    const char* name;
    Bytes share;
    const char* error;
  };
  const Case cases[] = {
      {"identity", Bytes(32, 0), "cpace: identity shared point"},
      {"31 bytes", Bytes(31, 2), "ristretto255: not 32 bytes"},
      {"top bit set", topBit, "ristretto255: non-canonical encoding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      cpaceShared(c.share, y);
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(Cpace, MacVerify) {
  const Bytes key(32, 5), msg = utf8Bytes("transcript");
  const Bytes tag = hmacSha256(key, msg);
  Bytes last = tag;
  last.back() ^= 1;
  EXPECT_TRUE(macVerify(key, msg, tag));
  EXPECT_FALSE(macVerify(key, msg, Bytes(tag.begin(), tag.begin() + 31)));
  EXPECT_FALSE(macVerify(key, msg, last));
  EXPECT_FALSE(macVerify(key, msg, {}));
}

TEST(Cpace, TranscriptAndKeyLayouts) {
  const Bytes sid(16, 1), k(32, 2), ya(32, 3), yb(32, 4);
  const uint8_t a[1] = {e2ee_labels::kPartyTagA}, b[1] = {e2ee_labels::kPartyTagB};
  EXPECT_EQ(cpaceIsk(sid, k, ya, yb),
            sha512(lvCat({e2ee_labels::kKeyExchangeLabel, sid, k, lvCat({ya, ByteView(a)}), lvCat({yb, ByteView(b)})})));
  EXPECT_EQ(transcriptHash(sid, "ci", ya, yb),
            sha512(lvCat({sid, std::string_view("ci"), lvCat({ya, ByteView(a)}), lvCat({yb, ByteView(b)})})));
  // Each share is tagged with its party's tag, so the order matters.
  EXPECT_NE(cpaceIsk(sid, k, ya, yb), cpaceIsk(sid, k, yb, ya));
  EXPECT_NE(transcriptHash(sid, "ci", ya, yb), transcriptHash(sid, "ci", yb, ya));
  EXPECT_EQ(pwContext("m1"), std::string(e2ee_labels::kPairingContextPrefix) + "m1" +
                                 std::string(e2ee_labels::kPairingContextSuffix));
  EXPECT_EQ(pairBindMessage(Bytes(64, 7)), concatBytes({bytesOf(e2ee_labels::kPairBindingLabel), Bytes(64, 7)}));
}

// Party B's side of a run against the fake daemon (party A).
class PairingTest : public ::testing::Test {
 protected:
  struct ClientRound {
    Bytes yb;
    Bytes tagB;
    Bytes isk;
    Bytes t;
    ConfirmationKeys keys;
    Bytes pairKey;
  };
  ClientRound clientRound(ByteView stretched, ByteView ya) {
    const std::string ci = pwContext("m1");
    const CpaceShare share = cpaceStart(pwCpaceGenerator(stretched, sid, ci));
    ClientRound r;
    r.yb = share.share;
    r.isk = cpaceIsk(sid, cpaceShared(ya, share.y), ya, share.share);
    r.t = transcriptHash(sid, ci, ya, share.share);
    r.keys = kcKeys(r.isk, ci);
    r.pairKey = pairKey(r.isk, ci);
    r.tagB = hmacSha256(r.keys.kB, r.t);
    return r;
  }
  std::optional<PeerIdentity> openA(const ClientRound& r, const FakePairingDaemon::Confirmation& c,
                                    int64_t counter = kIdentityCounterA) {
    auto f = openIdentityMessage(r.keys.kA, r.t, c.tag, r.pairKey, counter, c.sealedIdentity);
    loop.runUntilIdle();
    return f.value();
  }
  Bytes sealB(const ClientRound& r) {
    auto f = sealIdentityMessage(client, r.t, r.pairKey, kIdentityCounterB, std::string("viewer"));
    loop.runUntilIdle();
    return f.value();
  }

  FakeLoop loop;
  const Bytes sid = secureRandomBytes(16);
  const Bytes password = secureRandomBytes(32);
  const E2eeIdentity machine = E2eeIdentity::generate();
  const E2eeIdentity client = E2eeIdentity::generate();
};

TEST_F(PairingTest, BothPartiesAgreeAndExchangeIdentities) {
  FakePairingDaemon daemon(password, "m1", machine);
  const Bytes ya = daemon.start(sid);
  const ClientRound r = clientRound(password, ya);
  const auto confirmation = daemon.confirm(r.yb, r.tagB);
  ASSERT_TRUE(confirmation);
  EXPECT_EQ(daemon.isk(), r.isk);
  EXPECT_EQ(daemon.transcript(), r.t);

  const auto peer = openA(r, *confirmation);
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->publicKey, machine.publicKey());
  EXPECT_EQ(peer->fingerprint, fingerprint(machine.publicKey()));

  const Bytes sealed = sealB(r);
  const auto back = daemon.finish(sealed);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->publicKey, client.publicKey());
  const auto claim = readIdentityMessage(r.pairKey, kIdentityCounterB, sealed);
  ASSERT_TRUE(claim);
  // The counter-4 message does not open as a counter-3 one.
  EXPECT_FALSE(readIdentityMessage(r.pairKey, kIdentityCounterA, sealed));
  EXPECT_FALSE(openA(r, {confirmation->tag, sealed}));
}

TEST_F(PairingTest, WrongPasswordFailsOnBothSides) {
  const Bytes other = secureRandomBytes(32);
  EXPECT_FALSE(pwCpaceGenerator(password, sid, pwContext("m1")).equals(pwCpaceGenerator(other, sid, pwContext("m1"))));
  FakePairingDaemon daemon(password, "m1", machine);
  const Bytes ya = daemon.start(sid);
  const ClientRound r = clientRound(other, ya);
  EXPECT_FALSE(daemon.confirm(r.yb, r.tagB));
  EXPECT_NE(daemon.isk(), r.isk);
  // Had the daemon answered, its tag would not verify for the client either.
  FakePairingDaemon::Confirmation forged{hmacSha256(Bytes(32, 0), r.t), {}};
  EXPECT_FALSE(openA(r, forged));
}

TEST_F(PairingTest, TamperedShareFails) {
  FakePairingDaemon daemon(password, "m1", machine);
  const Bytes ya = daemon.start(sid);
  ClientRound r = clientRound(password, ya);
  // Another valid element in place of the client's share.
  const Bytes swapped = hashToRistretto255(bytesOf("x"), bytesOf("y")).toBytes();
  EXPECT_FALSE(daemon.confirm(swapped, r.tagB));
  Bytes flipped = r.yb;
  flipped[0] ^= 4;
  EXPECT_FALSE(daemon.confirm(flipped, r.tagB));
  EXPECT_FALSE(daemon.confirm(Bytes(32, 0), r.tagB));
}

TEST_F(PairingTest, EveryIdentityFailureLooksTheSame) {
  FakePairingDaemon daemon(password, "m1", machine);
  const ClientRound r = clientRound(password, daemon.start(sid));
  const auto good = *daemon.confirm(r.yb, r.tagB);
  auto sealAs = [&](const Bytes& plain) {
    return aeadSeal(r.pairKey, kIdentityCounterA, bytesOf(e2ee_labels::kIdentityEnvelopeLabel), plain);
  };
  const Bytes sigOverOther = ed25519Sign(Bytes(32, 9), pairBindMessage(r.t));
  Bytes badTag = good.tag;
  badTag[5] ^= 1;
  struct Case {
    const char* name;
    FakePairingDaemon::Confirmation c;
  };
  const Case cases[] = {
      {"bad tag", {badTag, good.sealedIdentity}},
      {"sealed with another key", {good.tag, aeadSeal(Bytes(32, 1), 3, bytesOf(e2ee_labels::kIdentityEnvelopeLabel),
                                                      identityMessage(machine.publicKey(), sigOverOther, {}))}},
      {"not json", {good.tag, sealAs(utf8Bytes("id"))}},
      {"no sig", {good.tag, sealAs(utf8Bytes("{\"id\":\"AAAA\"}"))}},
      {"sig not text", {good.tag, sealAs(utf8Bytes("{\"id\":\"AAAA\",\"sig\":1}"))}},
      {"id not base64", {good.tag, sealAs(utf8Bytes("{\"id\":\"A\",\"sig\":\"AAAA\"}"))}},
      {"signature by another key", {good.tag, sealAs(identityMessage(machine.publicKey(), sigOverOther, {}))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(openA(r, c.c));
  }
  EXPECT_TRUE(openA(r, good));
}

TEST_F(PairingTest, StretchingNormalisesAndRunsInTheBackground) {
  EXPECT_EQ(nfkcPassword("e\u0301"), nfkcPassword("\u00e9"));
  EXPECT_EQ(nfkcPassword("\uFB01"), "fi");
  EXPECT_EQ(nfkcPassword(""), "");
  EXPECT_EQ(passwordSalt("m1"), sha256(bytesOf(std::string(e2ee_labels::kPasswordSaltLabel) + "m1")));
  EXPECT_NE(passwordSalt("m1"), passwordSalt("m2"));

  Future<Bytes> decomposed = stretchPassword("e\u0301", "m1");
  Future<Bytes> empty = stretchPassword("", "m1");
  ASSERT_TRUE(loop.runUntil([&] { return decomposed.isComplete() && empty.isComplete(); }, std::chrono::minutes(5)));
  EXPECT_EQ(decomposed.value(), scrypt(bytesOf("\u00e9"), passwordSalt("m1")));
  EXPECT_EQ(empty.value().size(), 32u);
  EXPECT_NE(empty.value(), decomposed.value());
}

}  // namespace
}  // namespace corvane
