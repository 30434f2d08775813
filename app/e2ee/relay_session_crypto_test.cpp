#include "app/e2ee/relay_session_crypto.h"

#include <gtest/gtest.h>

#include "app/e2ee/base64.h"
#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/e2ee_test_util.h"
#include "app/e2ee/envelope.h"
#include "app/e2ee/keys.h"
#include "app/e2ee/primitives.h"
#include "tools/fake_e2ee_peer/fake_e2ee_peer.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

class RelaySessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<RelaySessionCrypto> newSession() {
    auto f = RelaySessionCrypto::start(identity, "m1", daemon.machinePublicKey(), codec);
    loop.runUntilIdle();
    return f.value();
  }
  bool welcome(RelaySessionCrypto& s, json::object payload) {
    Future<bool> f = s.handleWelcome(std::move(payload));
    loop.runUntilIdle();
    return f.value();
  }
  json::object helloPayload(RelaySessionCrypto& s) { return s.helloFrame().at("payload").as_object(); }
  // A session whose welcome from `daemon` was accepted.
  std::shared_ptr<RelaySessionCrypto> established(json::object features = {}) {
    auto s = newSession();
    auto w = daemon.welcome(helloPayload(*s), FakeE2eePeer::welcomeContent(secureRandomBytes(32), "e1", features));
    EXPECT_TRUE(welcome(*s, *w));
    return s;
  }
  static json::object frame(const char* type, json::object payload) {
    return json::object{{"type", type}, {"payload", std::move(payload)}};
  }

  FakeLoop loop;
  std::shared_ptr<const testing::TestTerminalCodec> codec = std::make_shared<testing::TestTerminalCodec>();
  std::shared_ptr<const E2eeIdentity> identity = std::make_shared<E2eeIdentity>(E2eeIdentity::generate());
  const Bytes machineSeed = secureRandomBytes(32);
  FakeE2eePeer daemon{"m1", E2eeIdentity::fromSeed(machineSeed), codec};
};

TEST_F(RelaySessionTest, HelloIsSignedAndStable) {
  auto s = newSession();
  const json::object hello = s->helloFrame();
  EXPECT_EQ(hello.at("type"), "e2e_hello");
  EXPECT_EQ(hello, s->helloFrame());
  const json::object& p = hello.at("payload").as_object();
  EXPECT_EQ(*base64Decode(p.at("identityPub").as_string()), identity->publicKey());
  EXPECT_TRUE(ed25519Verify(identity->publicKey(), helloMessage("m1", *base64Decode(p.at("ephPub").as_string())),
                            *base64Decode(p.at("sig").as_string())));
  EXPECT_NE(newSession()->ephemeralPublicKey(), s->ephemeralPublicKey());
}

TEST_F(RelaySessionTest, HandshakeRekeyAndPayloadsRoundTrip) {
  auto s = newSession();
  EXPECT_FALSE(s->established());
  auto w = daemon.welcome(helloPayload(*s));
  ASSERT_TRUE(w);
  ASSERT_TRUE(welcome(*s, *w));
  EXPECT_TRUE(s->established());
  EXPECT_EQ(s->epoch(), "e1");
  EXPECT_EQ(daemon.clientIdentity(), identity->publicKey());

  // Client to daemon: sealed types get counters 0, 1; others pass.
  const json::object out0 = s->wrapOutgoing(frame("agents_list", {{"x", 1}}));
  const json::object out1 = s->wrapOutgoing(frame("agents_list", {{"x", 2}}));
  const json::object plain = s->wrapOutgoing(frame("machine_select", {{"id", "m1"}}));
  EXPECT_EQ(out0.at("payload").at("__e2e").at("n"), 0);
  EXPECT_EQ(out1.at("payload").at("__e2e").at("n"), 1);
  EXPECT_EQ(plain, frame("machine_select", {{"id", "m1"}}));
  EXPECT_EQ(daemon.open(out1)->at("payload"), (json::object{{"x", 2}}));
  EXPECT_EQ(daemon.open(out0)->at("payload"), (json::object{{"x", 1}}));
  EXPECT_FALSE(daemon.open(out0));

  // Daemon to client, pairwise and group, with a session text.
  json::object down = frame("message", {{"text", "hi"}});
  down["dbSessionId"] = "s1";
  const auto opened = s->unwrapIncoming(daemon.sealPairwise(down));
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, down);
  EXPECT_EQ(*s->unwrapIncoming(daemon.sealGroup(down, 1)), down);

  // Rekey: the new epoch replaces the old one for group envelopes.
  const json::object oldGroup = daemon.sealGroup(down, 2);
  ASSERT_TRUE(s->handleRekey(daemon.rekey(secureRandomBytes(32), "e2")));
  EXPECT_EQ(s->epoch(), "e2");
  EXPECT_FALSE(s->unwrapIncoming(oldGroup));
  EXPECT_EQ(*s->unwrapIncoming(daemon.sealGroup(down, 1)), down);
}

TEST_F(RelaySessionTest, RefusedWelcomesStoreNothing) {
  auto s = newSession();
  const json::object good = *daemon.welcome(helloPayload(*s));
  const Bytes clientEph = s->ephemeralPublicKey();
  const Bytes daemonEph = *base64Decode(good.at("ephPub").as_string());
  auto with = [&](const char* member, json::value v) {
    json::object p = good;
    p[member] = std::move(v);
    return p;
  };
  auto signedWith = [&](ByteView seed, ByteView clientKey, ByteView daemonKey) {
    return json::string(base64Encode(ed25519Sign(seed, welcomeMessage("m1", clientKey, daemonKey))));
  };
  // A low-order daemon key, signed by the real machine key, gives an all-zero
  // X25519 secret.
  json::object lowOrder = good;
  lowOrder["ephPub"] = base64Encode(Bytes(32, 0));
  lowOrder["sig"] = signedWith(machineSeed, clientEph, Bytes(32, 0));

  struct Case {
    const char* name;
    json::object payload;
  };
  const Case cases[] = {
      {"empty enc", with("enc", "")},
      {"enc missing", [&] { json::object p = good; p.erase("enc"); return p; }()},
      {"sig not base64", with("sig", "!!")},
      {"sig over other ephemeral keys", with("sig", signedWith(machineSeed, secureRandomBytes(32), daemonEph))},
      {"sig by another key", with("sig", signedWith(secureRandomBytes(32), clientEph, daemonEph))},
      {"daemon key of wrong length", with("ephPub", json::string(base64Encode(Bytes(31, 1))))},
      {"zero shared secret", lowOrder},
      {"enc tampered", with("enc", json::string(base64Encode(Bytes(40, 1))))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(welcome(*s, c.payload));
    EXPECT_FALSE(s->established());
    EXPECT_FALSE(s->encryptTerminal({}));
    EXPECT_EQ(s->wrapOutgoing(frame("agents_list", {})), frame("agents_list", {}));
  }
  EXPECT_TRUE(welcome(*s, good));
}

TEST_F(RelaySessionTest, WelcomeContentChecks) {
  struct Case {
    const char* name;
    json::object content;
    bool accepted;
    bool strict;
  };
  const Bytes gk = secureRandomBytes(32);
  const Case cases[] = {
      {"no features", FakeE2eePeer::welcomeContent(gk, "e1"), true, false},
      {"strictDown 1", FakeE2eePeer::welcomeContent(gk, "e1", {{"strictDown", 1}}), true, true},
      {"strictDown true", FakeE2eePeer::welcomeContent(gk, "e1", {{"strictDown", true}}), true, false},
      {"strictDown 2", FakeE2eePeer::welcomeContent(gk, "e1", {{"strictDown", 2}}), true, false},
      {"epoch missing", {{"groupKey", base64Encode(gk)}}, false, false},
      {"epoch empty", FakeE2eePeer::welcomeContent(gk, ""), false, false},
      {"groupKey empty", {{"groupKey", ""}, {"epoch", "e1"}}, false, false},
      {"groupKey not text", {{"groupKey", 5}, {"epoch", "e1"}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = newSession();
    EXPECT_EQ(welcome(*s, *daemon.welcome(helloPayload(*s), c.content)), c.accepted);
    EXPECT_EQ(s->established(), c.accepted);
    EXPECT_EQ(s->strictDown(), c.strict);
    // Strict mode widens what is sealed.
    const json::object out = s->wrapOutgoing(frame("wyl_list", {}));
    EXPECT_EQ(isWrapped(out.at("payload")), c.strict);
  }
}

// The object and the text form seal the same frames, each taking the next
// counter, and pass the others as they are.
TEST_F(RelaySessionTest, TheTextFormSealsWhatTheObjectFormSeals) {
  struct Case {
    const char* name;
    json::object frame;
    bool strict;
    bool sealed;
  };
  const Case cases[] = {
      {"sealed type", frame("agents_list", {{"x", 1}}), false, true},
      {"plain type", frame("machine_select", {{"id", "m1"}}), false, false},
      {"strict type, not strict", frame("wyl_list", {}), false, false},
      {"strict type, strict", frame("wyl_list", {}), true, true},
      {"type not text", json::object{{"type", 5}, {"payload", json::object{}}}, false, false},
      {"no type", json::object{{"payload", json::object{}}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A peer of its own: each case starts its counters afresh.
    FakeE2eePeer peer{"m1", E2eeIdentity::fromSeed(machineSeed), codec};
    auto s = newSession();
    const json::object features = c.strict ? json::object{{"strictDown", 1}} : json::object{};
    ASSERT_TRUE(welcome(*s, *peer.welcome(helloPayload(*s), FakeE2eePeer::welcomeContent(secureRandomBytes(32), "e1", features))));
    const json::object viaObject = s->wrapOutgoing(c.frame);
    const json::value viaText = json::parse(s->wrapOutgoingText(c.frame));
    EXPECT_EQ(s->sendCounter(), c.sealed ? 2 : 0);
    const json::value* payload = viaText.as_object().if_contains("payload");
    ASSERT_EQ(payload != nullptr, c.frame.contains("payload"));
    EXPECT_EQ(isWrapped(*payload), c.sealed);
    EXPECT_EQ(isWrapped(viaObject.at("payload")), c.sealed);
    if (c.sealed) {
      EXPECT_EQ(payload->at("__e2e").at("n"), 1);
      const std::optional<json::object> opened = peer.open(viaText.as_object());
      ASSERT_TRUE(opened);
      EXPECT_EQ(opened->at("payload"), c.frame.at("payload"));
    } else {
      EXPECT_EQ(viaText, c.frame);
      EXPECT_EQ(viaObject, c.frame);
    }
  }
}

TEST_F(RelaySessionTest, SecondWelcomeIsRefused) {
  auto s = newSession();
  const json::object first = *daemon.welcome(helloPayload(*s));
  ASSERT_TRUE(welcome(*s, first));
  const std::string epoch = s->epoch();
  FakeE2eePeer other{"m1", E2eeIdentity::fromSeed(machineSeed), codec};
  EXPECT_FALSE(welcome(*s, *other.welcome(helloPayload(*s))));
  EXPECT_EQ(s->epoch(), epoch);
  // The first daemon's keys still work.
  EXPECT_TRUE(s->unwrapIncoming(daemon.sealPairwise(frame("message", {}))));
}

TEST_F(RelaySessionTest, WelcomeCounterCountsAsSeen) {
  auto s = established();
  EXPECT_FALSE(s->unwrapIncoming(daemon.sealPairwise(frame("message", {}), 0)));
  EXPECT_FALSE(s->handleRekey(json::object{{"n", 0}, {"enc", "AAAA"}}));
  EXPECT_TRUE(s->unwrapIncoming(daemon.sealPairwise(frame("message", {}), 1)));
}

TEST_F(RelaySessionTest, RekeyChecks) {
  auto before = newSession();
  EXPECT_FALSE(before->handleRekey(json::object{{"n", 1}, {"enc", "AAAA"}}));

  auto s = established();
  const json::object rk = daemon.rekey(secureRandomBytes(32), "e2");
  ASSERT_TRUE(s->handleRekey(rk));
  EXPECT_FALSE(s->handleRekey(rk));

  struct Case {
    const char* name;
    json::object payload;
  };
  const json::object emptyKey = daemon.rekeyWithContent({{"groupKey", ""}, {"epoch", "e3"}});
  const json::object noEpoch = daemon.rekeyWithContent({{"groupKey", base64Encode(Bytes(32, 1))}});
  json::object otherKey = daemon.rekey(secureRandomBytes(32), "e4");
  otherKey["enc"] = json::string(base64Encode(aeadSeal(Bytes(32, 0), otherKey.at("n").as_int64(),
                                                       bytesOf(e2ee_labels::kRekeyLabel), bytesOf("{}"))));
  const Case cases[] = {
      {"n not integer", {{"n", "3"}, {"enc", rk.at("enc")}}},
      {"enc empty", {{"n", 9}, {"enc", ""}}},
      {"enc not base64", {{"n", 9}, {"enc", "%%"}}},
      {"wrong counter", {{"n", 9}, {"enc", rk.at("enc")}}},
      {"empty group key", emptyKey},
      {"no epoch", noEpoch},
      {"sealed with another key", otherKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(s->handleRekey(c.payload));
    EXPECT_EQ(s->epoch(), "e2");
  }
  // Refused rekeys left the window usable for the next one.
  EXPECT_TRUE(s->handleRekey(daemon.rekey(secureRandomBytes(32), "e5")));
}

TEST_F(RelaySessionTest, IncomingRefusals) {
  auto s = established();
  json::object down = frame("agents_list", {{"a", 1}});
  down["dbSessionId"] = "s1";
  auto retyped = [&](json::object f) {
    f["type"] = "sessions_list";
    return f;
  };
  auto moved = [&](json::object f) {
    f["dbSessionId"] = "s2";
    return f;
  };
  auto regrouped = [&](json::object f) {
    f["payload"].as_object()["__e2e"].as_object()["k"] = "g";
    f["payload"].as_object()["__e2e"].as_object()["epoch"] = "e1";
    return f;
  };
  struct Case {
    const char* name;
    json::object frame;
  };
  const Case cases[] = {
      {"type changed", retyped(daemon.sealPairwise(down))},
      {"session moved", moved(daemon.sealPairwise(down))},
      {"pairwise made group", regrouped(daemon.sealPairwise(down))},
      {"__e2e not object", frame("agents_list", {{"__e2e", 1}})},
      {"n missing", frame("agents_list", {{"__e2e", {{"k", "p"}, {"ct", ""}}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(s->unwrapIncoming(c.frame));
  }
  // Unsealed frames pass unchanged whatever their type.
  EXPECT_EQ(*s->unwrapIncoming(down), down);
  json::object badSession = daemon.sealPairwise(down);
  badSession["dbSessionId"] = 5;
  EXPECT_THROW(s->unwrapIncoming(badSession), std::invalid_argument);
}

TEST_F(RelaySessionTest, PairwiseOutOfOrderGroupStrictlyRising) {
  auto s = established();
  const json::object f = frame("message", {});
  const json::object p5 = daemon.sealPairwise(f, 5), p3 = daemon.sealPairwise(f, 3);
  EXPECT_TRUE(s->unwrapIncoming(p5));
  EXPECT_TRUE(s->unwrapIncoming(p3));
  EXPECT_FALSE(s->unwrapIncoming(p3));
  EXPECT_FALSE(s->unwrapIncoming(p5));
  // A jump far ahead is accepted and forgets what fell below the window.
  EXPECT_TRUE(s->unwrapIncoming(daemon.sealPairwise(f, 10000)));
  EXPECT_FALSE(s->unwrapIncoming(daemon.sealPairwise(f, 4)));
  EXPECT_TRUE(s->unwrapIncoming(daemon.sealPairwise(f, 9000)));

  const json::object g7 = daemon.sealGroup(f, 7), g6 = daemon.sealGroup(f, 6);
  EXPECT_TRUE(s->unwrapIncoming(g7));
  EXPECT_FALSE(s->unwrapIncoming(g6));
  EXPECT_FALSE(s->unwrapIncoming(g7));
  EXPECT_TRUE(s->unwrapIncoming(daemon.sealGroup(f, 8)));
}

TEST_F(RelaySessionTest, RefusedFrameChangesNothing) {
  auto s = established();
  const json::object f = frame("message", {});
  json::object tampered = daemon.sealPairwise(f, 9);
  tampered["type"] = "agents_list";
  EXPECT_FALSE(s->unwrapIncoming(tampered));
  EXPECT_TRUE(s->unwrapIncoming(daemon.sealPairwise(f, 9)));
  json::object badGroup = daemon.sealGroup(f, 4);
  badGroup["type"] = "agents_list";
  EXPECT_FALSE(s->unwrapIncoming(badGroup));
  EXPECT_TRUE(s->unwrapIncoming(daemon.sealGroup(f, 4)));
}

TEST_F(RelaySessionTest, TerminalFrames) {
  auto fresh = newSession();
  EXPECT_FALSE(fresh->encryptTerminal({}));
  EXPECT_EQ(fresh->terminalSendCounter(), 0);

  auto s = established();
  const TerminalBinaryFrame in{.kind = TerminalBinaryKind::input, .payload = utf8Bytes("ls\n")};
  const Bytes m0 = *s->encryptTerminal(in);
  EXPECT_EQ(s->terminalSendCounter(), 1);
  EXPECT_FALSE(s->encryptTerminal({.kind = TerminalBinaryKind::input, .payload = Bytes{0xff}}));
  EXPECT_EQ(s->terminalSendCounter(), 1);
  EXPECT_EQ(daemon.openTerminal(m0), in);
  // Terminal and payload keys differ.
  EXPECT_FALSE(s->decryptTerminal(m0));

  const TerminalBinaryFrame out{
      .kind = TerminalBinaryKind::output, .payload = utf8Bytes("file"), .compressed = true, .requestId = std::string("q")};
  const Bytes d = *daemon.sealTerminal(out);
  EXPECT_EQ(s->decryptTerminal(d), out);
  EXPECT_FALSE(s->decryptTerminal(d));
}

}  // namespace
}  // namespace corvane
