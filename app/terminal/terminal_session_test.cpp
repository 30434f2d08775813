#include "app/terminal/terminal_session.h"

#include <gtest/gtest.h>

#include "app/terminal/terminal_test_support.h"
#include "app/terminal/terminal_output_decoder.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// The daemon side at the session's three callbacks: records what was sent
// and answers sends with `controlOk` / `binaryOk`.
struct FakeHost {
  std::vector<std::pair<std::string, json::object>> controls;
  std::vector<TerminalBinaryFrame> binaries;
  int redials = 0;
  bool controlOk = true;
  bool binaryOk = true;

  TerminalSessionCallbacks callbacks() {
    return {.requestRedial =
                [this] {
                  ++redials;
                  return readyVoid();
                },
            .sendControl =
                [this](std::string type, json::object payload) {
                  controls.emplace_back(std::move(type), std::move(payload));
                  return Future<bool>::ready(controlOk);
                },
            .sendBinary =
                [this](TerminalBinaryFrame frame) {
                  binaries.push_back(std::move(frame));
                  return Future<bool>::ready(binaryOk);
                }};
  }
  std::vector<json::object> ofType(const std::string& type) const {
    std::vector<json::object> out;
    for (const auto& [t, p] : controls) {
      if (t == type) out.push_back(p);
    }
    return out;
  }
};

class TerminalSessionTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  FakeHost host;
  std::unique_ptr<TerminalSession> session;

  void make(TerminalSessionOptions options = {}) {
    if (options.agentId.empty()) options.agentId = "a1";
    if (options.machineId.empty()) options.machineId = "m1";
    session = std::make_unique<TerminalSession>(std::move(options), host.callbacks());
  }
  void TearDown() override {
    if (session) session->dispose();
  }
  void ready(std::optional<std::string> requestId = std::nullopt, int version = 3) {
    session->handleFrame("terminal_ready", json::object{{"requestId", requestId.value_or(session->requestId())},
                                                        {"agentId", "a1"},
                                                        {"protocolVersion", version},
                                                        {"streamId", kTestStreamId},
                                                        {"readOnly", false}})
        .ignore();
    loop.runUntilIdle();
  }
  TerminalBinaryFrame frame(TerminalBinaryKind kind, int64_t seq, std::string text = {}, bool compressed = false) {
    TerminalBinaryFrame f{.kind = kind, .streamId = kTestStreamId, .seq = seq};
    if (compressed) {
      f.payload = deflateTerminalPayload(text);
      f.compressed = true;
    } else {
      f.payload.assign(text.begin(), text.end());
    }
    if (kind == TerminalBinaryKind::keyframe) {
      f.cols = 80;
      f.rows = 24;
    }
    return f;
  }
  void feed(TerminalBinaryFrame f) {
    session->handleBinary(std::move(f)).ignore();
    loop.runUntilIdle();
  }
  void live() {
    make();
    session->open().ignore();
    loop.runUntilIdle();
    ready();
    feed(frame(TerminalBinaryKind::keyframe, 10, "screen"));
    ASSERT_EQ(session->status(), TerminalSessionStatus::controlling);
  }
  std::string inputSent() const {
    std::string out;
    for (const auto& f : host.binaries) {
      if (f.kind == TerminalBinaryKind::input) out.append(f.payload.begin(), f.payload.end());
    }
    return out;
  }
};

TEST_F(TerminalSessionTest, OpenSendsTheOpenPayload) {
  make({.client = TerminalClientDescriptor{"desktop", "Laptop", std::nullopt}, .inputContext = "ctx",
        .takeover = false, .watchOnly = true});
  session->open().ignore();
  loop.runUntilIdle();
  ASSERT_EQ(host.ofType("terminal_open").size(), 1u);
  const json::object p = host.ofType("terminal_open")[0];
  EXPECT_EQ(p.at("protocolVersion"), 3);
  EXPECT_EQ(p.at("agentId"), "a1");
  EXPECT_EQ(p.at("cols"), 80);
  EXPECT_EQ(p.at("rows"), 24);
  EXPECT_EQ(json::serialize(p.at("compression")), R"(["zlib","none"])");
  EXPECT_EQ(p.at("client").at("name"), "Laptop");
  EXPECT_EQ(p.at("inputContext"), "ctx");
  EXPECT_EQ(p.at("watchOnly"), true);
  EXPECT_EQ(p.at("takeover"), false);
  const std::string id(p.at("requestId").as_string());
  EXPECT_EQ(id.rfind("term_", 0), 0u);
  EXPECT_EQ(id, session->requestId());
  EXPECT_EQ(session->status(), TerminalSessionStatus::opening);
}

TEST_F(TerminalSessionTest, OpenWaitsForTheViewportAtMostTwoSeconds) {
  make();
  session->open(true).ignore();
  loop.advance(1s);
  EXPECT_TRUE(host.ofType("terminal_open").empty());
  session->reportViewport(500, 5);
  loop.runUntilIdle();
  ASSERT_EQ(host.ofType("terminal_open").size(), 1u);
  EXPECT_EQ(host.ofType("terminal_open")[0].at("cols"), 300);
  EXPECT_EQ(host.ofType("terminal_open")[0].at("rows"), 12);

  FakeHost other;
  TerminalSession late({.agentId = "a2"}, other.callbacks());
  late.open(true).ignore();
  loop.advance(1999ms);
  EXPECT_TRUE(other.ofType("terminal_open").empty());
  loop.advance(1ms);
  EXPECT_EQ(other.ofType("terminal_open").size(), 1u);
  late.dispose();
}

TEST_F(TerminalSessionTest, ReadyIsTakenOnlyForThePendingOpen) {
  make();
  session->open().ignore();
  loop.runUntilIdle();
  ready("term_old");
  EXPECT_FALSE(session->streamId());
  ready(std::nullopt, 2);
  EXPECT_FALSE(session->streamId());
  ready();
  EXPECT_EQ(session->streamId(), kTestStreamId);
  EXPECT_EQ(session->status(), TerminalSessionStatus::opening);
  feed(frame(TerminalBinaryKind::keyframe, 7, "hi"));
  EXPECT_EQ(session->status(), TerminalSessionStatus::controlling);
  EXPECT_EQ(session->terminal().buffer().lineText(0), "hi");
}

TEST_F(TerminalSessionTest, ReadyAfterCloseIsIgnored) {
  make();
  session->open().ignore();
  loop.runUntilIdle();
  const std::string id = session->requestId();
  session->close().ignore();
  ready(id);
  EXPECT_FALSE(session->streamId());
  EXPECT_EQ(session->status(), TerminalSessionStatus::closed);
  EXPECT_TRUE(session->closedByUser());
}

TEST_F(TerminalSessionTest, FailedOpenSendRedialsAndResendsTenTimes) {
  host.controlOk = false;
  make();
  session->open().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(host.redials, 1);
  loop.advance(10s);
  EXPECT_EQ(host.ofType("terminal_open").size(), 11u);
  EXPECT_EQ(session->status(), TerminalSessionStatus::error);
  EXPECT_EQ(session->errorCode(), "TERMINAL_DISCONNECTED");
  EXPECT_EQ(session->errorMessage(), "Could not send terminal_open");
}

TEST_F(TerminalSessionTest, UnansweredOpenFailsAfterThirtySeconds) {
  make();
  session->open().ignore();
  loop.advance(15s);
  EXPECT_EQ(host.redials, 1);
  EXPECT_EQ(host.ofType("terminal_open").size(), 2u);
  EXPECT_EQ(session->status(), TerminalSessionStatus::opening);
  loop.advance(15s);
  EXPECT_EQ(session->status(), TerminalSessionStatus::error);
  EXPECT_EQ(session->errorCode(), "TERMINAL_RESYNC_TIMEOUT");
  EXPECT_EQ(session->errorMessage(), "Corvane did not respond \u2014 check your connection.");
}

// The whole ladder of a daemon that stays silent after the stream went live.
TEST_F(TerminalSessionTest, ResyncLadderThenReopenThenFailure) {
  live();
  feed(frame(TerminalBinaryKind::output, 12, "gap"));  // 11 expected
  EXPECT_EQ(session->status(), TerminalSessionStatus::resyncing);
  EXPECT_EQ(session->errorCode(), "TERMINAL_SEQUENCE_GAP");
  feed(frame(TerminalBinaryKind::output, 11, "late"));  // ignored while resyncing
  EXPECT_EQ(session->terminal().buffer().lineText(0), "screen");
  session->onRendererFailure();  // a second cause changes nothing
  EXPECT_EQ(session->errorCode(), "TERMINAL_SEQUENCE_GAP");
  struct Step {
    Duration after;
    size_t resyncs;
    size_t opens;
  };
  const Step steps[] = {{0s, 1, 1}, {15s, 2, 1}, {15s, 3, 1}, {15s, 3, 2}};
  for (const Step& s : steps) {
    loop.advance(s.after);
    EXPECT_EQ(host.ofType("terminal_resync").size(), s.resyncs);
    EXPECT_EQ(host.ofType("terminal_open").size(), s.opens);
  }
  const auto resyncs = host.ofType("terminal_resync");
  for (size_t i = 0; i < resyncs.size(); ++i) {
    EXPECT_EQ(resyncs[i].at("attempt"), static_cast<int64_t>(i + 1));
    EXPECT_EQ(resyncs[i].at("reason"), "TERMINAL_SEQUENCE_GAP");
    EXPECT_EQ(resyncs[i].at("reportMissing"), true);
  }
  EXPECT_EQ(host.ofType("terminal_close").size(), 1u);
  EXPECT_EQ(session->status(), TerminalSessionStatus::opening);
  // The reopen gets a stream but no keyframe: the first-keyframe watchdog
  // resyncs again, and an exhausted second ladder fails.
  ready();
  loop.advance(15s);
  EXPECT_EQ(session->status(), TerminalSessionStatus::resyncing);
  loop.advance(45s);
  EXPECT_EQ(session->status(), TerminalSessionStatus::error);
  EXPECT_EQ(session->errorMessage(), "Terminal did not recover after resync and reopen.");
}

TEST_F(TerminalSessionTest, KeyframeEndsAResync) {
  live();
  feed(frame(TerminalBinaryKind::sync, 99));
  EXPECT_EQ(session->status(), TerminalSessionStatus::resyncing);
  feed(frame(TerminalBinaryKind::keyframe, 500, "fresh", true));
  EXPECT_EQ(session->status(), TerminalSessionStatus::controlling);
  EXPECT_FALSE(session->errorCode());
  EXPECT_EQ(session->lastSeq(), 500);
  EXPECT_EQ(session->terminal().buffer().lineText(0), "fresh");
  feed(frame(TerminalBinaryKind::output, 501, " more"));
  EXPECT_EQ(session->terminal().buffer().lineText(0), "fresh more");
}

TEST_F(TerminalSessionTest, BadCompressedPayloadResyncs) {
  live();
  TerminalBinaryFrame f = frame(TerminalBinaryKind::output, 11, "x");
  f.compressed = true;  // not a zlib stream
  feed(f);
  EXPECT_EQ(session->errorCode(), "TERMINAL_BINARY_DECODE_FAILED");
}

TEST_F(TerminalSessionTest, SilenceResyncsButSleepDoesNot) {
  live();
  loop.advance(14s);
  EXPECT_EQ(session->status(), TerminalSessionStatus::controlling);
  EXPECT_GE(host.ofType("terminal_alive").size(), 2u);
  // An hour asleep: the first tick after waking does not count it.
  loop.jump(1h);
  loop.runUntilIdle();
  EXPECT_EQ(session->status(), TerminalSessionStatus::controlling);
  // Silence is counted from the wake (at 3614 s); the tick at 3630 s finds 16 s.
  loop.advance(15s);
  EXPECT_EQ(session->status(), TerminalSessionStatus::controlling);
  loop.advance(1s);
  EXPECT_EQ(session->status(), TerminalSessionStatus::resyncing);
  EXPECT_EQ(session->errorCode(), "TERMINAL_STREAM_TIMEOUT");
}

TEST_F(TerminalSessionTest, Utf8CarriesAcrossFrames) {
  live();
  feed(frame(TerminalBinaryKind::output, 11, "\r\n\xe2"));
  EXPECT_EQ(session->terminal().buffer().lineText(1), "");
  feed(frame(TerminalBinaryKind::output, 12, "\x82\xac!"));
  EXPECT_EQ(session->terminal().buffer().lineText(1), "\xe2\x82\xac!");
  feed(frame(TerminalBinaryKind::output, 13, "\r\n\xff\xfe\xfd\xfc"));
  EXPECT_EQ(session->terminal().buffer().lineText(2), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}

TEST_F(TerminalSessionTest, AcknowledgementsAreBatched) {
  live();
  host.controls.clear();
  loop.advance(16ms);
  ASSERT_EQ(host.ofType("terminal_ack").size(), 1u);
  EXPECT_EQ(host.ofType("terminal_ack")[0].at("lastSeq"), 10);
  feed(frame(TerminalBinaryKind::output, 11, "a"));
  feed(frame(TerminalBinaryKind::output, 12, "b"));
  loop.advance(15ms);
  EXPECT_EQ(host.ofType("terminal_ack").size(), 1u);
  loop.advance(1ms);
  ASSERT_EQ(host.ofType("terminal_ack").size(), 2u);
  EXPECT_EQ(host.ofType("terminal_ack")[1].at("lastSeq"), 12);
  feed(frame(TerminalBinaryKind::output, 13, std::string(65536, 'x')));
  ASSERT_EQ(host.ofType("terminal_ack").size(), 3u);  // at once
  EXPECT_EQ(host.ofType("terminal_ack")[2].at("lastSeq"), 13);
}

TEST_F(TerminalSessionTest, InputIsBatched) {
  live();
  loop.advance(1s);
  for (char c : std::string("abcdefghij")) session->sendInput(std::string(1, c));
  loop.runUntilIdle();
  ASSERT_EQ(host.binaries.size(), 1u);
  EXPECT_EQ(inputSent(), "a");
  loop.advance(4ms);
  ASSERT_EQ(host.binaries.size(), 2u);
  EXPECT_EQ(inputSent(), "abcdefghij");
  EXPECT_EQ(host.binaries[0].seq, 0);
  EXPECT_EQ(host.binaries[1].seq, 1);
  session->sendInput("x");
  session->sendInput("\r");
  loop.runUntilIdle();
  EXPECT_EQ(host.binaries.size(), 4u);
  EXPECT_EQ(inputSent(), "abcdefghijx\r");
}

TEST_F(TerminalSessionTest, BracketedPasteGoesAtOnceInFramesOf8192) {
  live();
  session->terminal().write("\x1b[?2004h");
  session->terminal().paste(std::string(20000, 'p'));
  loop.runUntilIdle();
  ASSERT_GE(host.binaries.size(), 3u);
  for (size_t i = 0; i < host.binaries.size(); ++i) {
    EXPECT_LE(host.binaries[i].payload.size(), 8192u);
    EXPECT_EQ(host.binaries[i].seq, static_cast<int64_t>(i));
  }
  EXPECT_EQ(inputSent(), "\x1b[200~" + std::string(20000, 'p') + "\x1b[201~");
}

TEST_F(TerminalSessionTest, InputRealignment) {
  live();
  auto error = [&](json::value expected) {
    session->handleFrame("terminal_error", json::object{{"code", "TERMINAL_INPUT_INVALID"},
                                                        {"streamId", kTestStreamId},
                                                        {"expectedSeq", expected}})
        .ignore();
    loop.runUntilIdle();
  };
  error(7);
  session->sendInput("\r");
  loop.runUntilIdle();
  EXPECT_EQ(host.binaries.back().seq, 7);
  error(7);  // the same value again changes nothing
  EXPECT_EQ(session->inputSeq(), 8);
  error(-1);
  EXPECT_EQ(session->status(), TerminalSessionStatus::opening);
  EXPECT_EQ(host.ofType("terminal_open").size(), 2u);
}

TEST_F(TerminalSessionTest, KeyframeSizeFollowsTheViewport) {
  make();
  session->reportViewport(120, 40);
  session->open().ignore();
  loop.runUntilIdle();
  ready();
  TerminalBinaryFrame key = frame(TerminalBinaryKind::keyframe, 0, "x");
  key.cols = 81;
  feed(key);
  ASSERT_EQ(host.ofType("terminal_resize").size(), 1u);
  EXPECT_EQ(host.ofType("terminal_resize")[0].at("cols"), 120);
  EXPECT_EQ(host.ofType("terminal_resize")[0].at("rows"), 40);
  EXPECT_EQ(host.ofType("terminal_resize")[0].at("resizeSeq"), 0);
  key.cols = 120;
  key.rows = 40;
  feed(key);
  EXPECT_EQ(host.ofType("terminal_resize").size(), 1u);
}

TEST_F(TerminalSessionTest, ResizeIsDebounced) {
  live();
  loop.advance(1s);
  session->resize(100, 30);
  session->resize(110, 30);
  session->resize(120, 30);
  EXPECT_EQ(host.ofType("terminal_resize").size(), 1u);
  loop.advance(50ms);
  ASSERT_EQ(host.ofType("terminal_resize").size(), 2u);
  EXPECT_EQ(host.ofType("terminal_resize")[1].at("cols"), 120);
  EXPECT_EQ(host.ofType("terminal_resize")[1].at("resizeSeq"), 1);
}

TEST_F(TerminalSessionTest, GrokKeyframeGetsTheAlternateScreen) {
  for (const char* payload : {"\x1b" "cA", "A"}) {
    SCOPED_TRACE(payload);
    make({.engine = "grok"});
    session->open().ignore();
    loop.runUntilIdle();
    ready();
    feed(frame(TerminalBinaryKind::keyframe, 0, payload));
    EXPECT_TRUE(session->terminal().altScreenActive());
    EXPECT_EQ(session->terminal().buffer().lineText(0), "A");
    session->dispose();
  }
}

TEST_F(TerminalSessionTest, TakeOver) {
  make({.takeover = false});
  session->open().ignore();
  loop.runUntilIdle();
  session->handleFrame("terminal_error", json::object{{"code", "CONTROL_LEASE_HELD"}, {"message", "held"}}).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(session->status(), TerminalSessionStatus::takenOver);
  EXPECT_EQ(session->errorMessage(), "Another client is using this terminal.");
  EXPECT_EQ(host.ofType("terminal_open").size(), 1u);
  session->reopen(true).ignore();
  loop.runUntilIdle();
  ASSERT_EQ(host.ofType("terminal_open").size(), 2u);
  EXPECT_FALSE(host.ofType("terminal_open")[1].contains("takeover"));
  // Asked to take over and still refused: a failure.
  session->handleFrame("terminal_error", json::object{{"code", "CONTROL_LEASE_HELD"}, {"message", "held"}}).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(session->status(), TerminalSessionStatus::error);
  EXPECT_EQ(session->errorMessage(), "held");
}

TEST_F(TerminalSessionTest, ClosedByTheDaemon) {
  struct Case {
    json::object payload;
    TerminalSessionStatus status;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {{{"streamId", kTestStreamId}, {"code", "TERMINAL_TAKEN_OVER"},
        {"takenBy", json::object{{"kind", "web"}, {"name", "Phone"}}}},
       TerminalSessionStatus::takenOver, "Phone connected to this terminal."},
      {{{"streamId", kTestStreamId}, {"code", "TERMINAL_TAKEN_OVER"}, {"takenBy", 5}}, TerminalSessionStatus::takenOver,
       "Another client connected to this terminal."},
      {{{"streamId", kTestStreamId}, {"code", "X"}, {"reason", "bye"}}, TerminalSessionStatus::closed, "bye"},
  };
  for (const Case& c : cases) {
    live();
    session->handleFrame("terminal_closed", c.payload).ignore();
    loop.runUntilIdle();
    EXPECT_EQ(session->status(), c.status);
    EXPECT_EQ(session->errorMessage(), c.message);
    EXPECT_FALSE(session->streamId());
    session->dispose();
  }
}

TEST_F(TerminalSessionTest, EventsOfOtherStreamsAndRequestsAreIgnored) {
  live();
  session->handleFrame("terminal_error", json::object{{"code", "BOOM"}, {"streamId", "other"}}).ignore();
  session->handleFrame("terminal_error", json::object{{"code", "BOOM"}, {"requestId", "term_1_1"}}).ignore();
  session->handleFrame("terminal_link_mode", json::object{{"streamId", "other"}, {"mode", "relay"}}).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(session->status(), TerminalSessionStatus::controlling);
  EXPECT_FALSE(session->linkMode());
  session->handleFrame("terminal_link_mode", json::object{{"streamId", kTestStreamId}, {"mode", "relay"}}).ignore();
  EXPECT_EQ(session->linkMode(), "relay");
  EXPECT_FALSE(session->handleFrame("agent_changed", {}).value());
  session->handleFrame("terminal_output", {}).ignore();
  EXPECT_EQ(session->errorCode(), "TERMINAL_BINARY_REQUIRED");
}

TEST_F(TerminalSessionTest, TransportLossAndSendFailures) {
  live();
  host.binaryOk = false;
  session->sendInput("\r");
  loop.runUntilIdle();
  EXPECT_EQ(session->status(), TerminalSessionStatus::error);
  EXPECT_EQ(session->errorCode(), "TERMINAL_DISCONNECTED");
  EXPECT_EQ(session->errorMessage(), "Terminal input was not sent");
  session->close().ignore();
  session->transportLost("late");
  EXPECT_EQ(session->status(), TerminalSessionStatus::closed);
}

TEST_F(TerminalSessionTest, OversizedRawPasteIsRefusedWithoutTearingDown) {
  live();
  const auto big = session->pasteText(std::string(6 * 1024 * 1024, 'x'));
  loop.runUntilIdle();
  EXPECT_FALSE(big.value());
  EXPECT_EQ(session->status(), TerminalSessionStatus::controlling);
  EXPECT_TRUE(session->lastRefusal());
  EXPECT_TRUE(host.binaries.empty());
  const auto fits = session->pasteText(std::string(6 * 1024 * 1024 - 24, 'x'));
  loop.runUntilIdle();
  EXPECT_TRUE(fits.value());
  ASSERT_EQ(host.binaries.size(), 1u);
  EXPECT_EQ(host.binaries[0].kind, TerminalBinaryKind::paste);
  EXPECT_TRUE(encodeTerminalLocal(host.binaries[0]));
}

TEST_F(TerminalSessionTest, ComposerMessage) {
  live();
  make({.client = TerminalClientDescriptor{"desktop", "D", std::nullopt}, .inputContext = "c"});
  session->open().ignore();
  loop.runUntilIdle();
  ready();
  feed(frame(TerminalBinaryKind::keyframe, 0));
  const auto blank = session->sendComposerText("  \n");
  const auto sent = session->sendComposerText("fix it \n");
  loop.runUntilIdle();
  EXPECT_FALSE(blank.value());
  EXPECT_TRUE(sent.value());
  ASSERT_EQ(host.ofType("message").size(), 1u);
  EXPECT_EQ(json::serialize(host.ofType("message")[0]),
            R"({"content":"fix it","agentId":"a1","mode":"auto","inputContext":"c","usageIntent":"interactive"})");
}

TEST_F(TerminalSessionTest, CursorPositionQueriesAreNotAnswered) {
  live();
  feed(frame(TerminalBinaryKind::output, 11, "\x1b[6n"));
  loop.advance(10ms);
  EXPECT_TRUE(host.binaries.empty());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

class TerminalUploadTest : public TerminalSessionTest {
 protected:
  void event(const std::string& type, json::object payload) {
    payload["streamId"] = kTestStreamId;
    session->handleFrame(type, std::move(payload)).ignore();
    loop.runUntilIdle();
  }
  void accept() { event("terminal_chunked_upload_begin_result", {{"accepted", true}}); }
  std::vector<TerminalBinaryFrame> chunks() const {
    std::vector<TerminalBinaryFrame> out;
    for (const auto& f : host.binaries) {
      if (f.kind == TerminalBinaryKind::imagePaste || f.kind == TerminalBinaryKind::pasteFile) out.push_back(f);
    }
    return out;
  }
};

TEST_F(TerminalUploadTest, ImageGoesInChunksAndAnswersOnDelivery) {
  live();
  const auto done = session->pasteImage(Bytes(600 * 1024, 7));
  loop.runUntilIdle();
  ASSERT_EQ(host.ofType("terminal_chunked_upload_begin").size(), 1u);
  EXPECT_EQ(json::serialize(host.ofType("terminal_chunked_upload_begin")[0]),
            R"({"streamId":")" + std::string(kTestStreamId) + R"(","uploadKind":"image","totalBytes":614400})");
  EXPECT_EQ(session->uploadProgress(), (UploadProgress{"image", 0, 614400}));
  accept();
  const auto sent = chunks();
  ASSERT_EQ(sent.size(), 3u);
  const size_t sizes[] = {262144, 262144, 90112};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].payload.size(), sizes[i]);
    EXPECT_EQ(sent[i].seq, static_cast<int64_t>(i));
    EXPECT_FALSE(sent[i].compressed);
  }
  event("terminal_chunked_upload_progress", {{"bytesWritten", 614400}, {"totalBytes", 614400}});
  EXPECT_EQ(session->uploadProgress()->percent(), 1.0);
  EXPECT_FALSE(done.isComplete());
  event("terminal_paste_image_result", {});
  ASSERT_TRUE(done.isComplete());
  EXPECT_TRUE(done.value());
  EXPECT_FALSE(session->uploadProgress());
}

TEST_F(TerminalUploadTest, AtMostOneMebibyteUnconfirmed) {
  live();
  const auto done = session->pasteFile("a.bin", Bytes(3 * 1024 * 1024, 1));
  loop.runUntilIdle();
  EXPECT_EQ(host.ofType("terminal_chunked_upload_begin")[0].at("filename"), "a.bin");
  accept();
  EXPECT_EQ(chunks().size(), 4u);
  event("terminal_chunked_upload_progress", {{"bytesWritten", 262144}, {"totalBytes", 3145728}});
  EXPECT_EQ(chunks().size(), 5u);
  // No confirmation for 30 s: stalled, cancelled, answered false.
  loop.advance(30s);
  ASSERT_TRUE(done.isComplete());
  EXPECT_FALSE(done.value());
  EXPECT_EQ(session->stalledUpload(), (UploadProgress{"a.bin", 262144, 3145728}));
  EXPECT_EQ(host.ofType("terminal_chunked_upload_cancel").size(), 1u);
}

TEST_F(TerminalUploadTest, RefusedTwiceAsBusy) {
  live();
  const auto done = session->pasteImage(Bytes(10, 1));
  loop.runUntilIdle();
  const json::object busy{{"accepted", false}, {"reason", "an upload is already in progress on this pane"}};
  event("terminal_chunked_upload_begin_result", busy);
  event("terminal_chunked_upload_begin_result", busy);
  ASSERT_TRUE(done.isComplete());
  EXPECT_FALSE(done.value());
  std::vector<std::string> order;
  for (const auto& [type, p] : host.controls) {
    if (type.rfind("terminal_chunked", 0) == 0) order.push_back(type);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"terminal_chunked_upload_begin", "terminal_chunked_upload_cancel",
                                             "terminal_chunked_upload_begin"}));
}

TEST_F(TerminalUploadTest, CancelStopsTheChunks) {
  live();
  const auto done = session->pasteFile("f", Bytes(3 * 1024 * 1024, 1));
  loop.runUntilIdle();
  accept();
  session->cancelUpload().ignore();
  loop.runUntilIdle();
  event("terminal_chunked_upload_progress", {{"bytesWritten", 1048576}, {"totalBytes", 3145728}});
  ASSERT_TRUE(done.isComplete());
  EXPECT_FALSE(done.value());
  EXPECT_EQ(chunks().size(), 4u);
  EXPECT_EQ(host.ofType("terminal_chunked_upload_cancel").size(), 1u);
}

TEST_F(TerminalUploadTest, NoDeliveryResultWithin120Seconds) {
  live();
  const auto done = session->pasteImage(Bytes(10, 1));
  const auto second = session->pasteImage(Bytes(10, 1));
  loop.runUntilIdle();
  EXPECT_FALSE(second.value());
  accept();
  event("terminal_chunked_upload_progress", {{"bytesWritten", 10}, {"totalBytes", 10}});
  // The stream stays live meanwhile (sync frames every 5 s).
  for (int64_t seq = 11; seq < 34; ++seq) {
    loop.advance(5s);
    feed(frame(TerminalBinaryKind::sync, seq));
  }
  loop.advance(4s);
  EXPECT_FALSE(done.isComplete());
  loop.advance(1s);
  ASSERT_TRUE(done.isComplete());
  EXPECT_FALSE(done.value());
  EXPECT_EQ(host.ofType("terminal_chunked_upload_cancel").size(), 1u);
  EXPECT_EQ(host.ofType("terminal_chunked_upload_begin").size(), 1u);
}

TEST(UploadProgress, Percent) {
  EXPECT_EQ((UploadProgress{"x", 5, 0}).percent(), 0.0);
  EXPECT_EQ((UploadProgress{"x", 20, 10}).percent(), 1.0);
  EXPECT_EQ((UploadProgress{"x", 5, 10}).percent(), 0.5);
}

}  // namespace
}  // namespace corvane
