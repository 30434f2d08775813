#include "app/terminal/terminal_session_registry.h"

#include <gtest/gtest.h>

#include "app/terminal/terminal_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

TerminalSessionCallbacks quietCallbacks() {
  return {.requestRedial = [] { return readyVoid(); },
          .sendControl = [](std::string, json::object) { return Future<bool>::ready(true); },
          .sendBinary = [](TerminalBinaryFrame) { return Future<bool>::ready(true); }};
}

TEST(TerminalSessionRegistry, EventsReachEverySessionIncludingPanelessOnes) {
  FakeLoop loop;
  TerminalSession pane({.agentId = "a1"}, quietCallbacks());
  TerminalSession background({.agentId = "a1"}, quietCallbacks());
  TerminalSessionRegistry registry;
  registry.add(pane);
  registry.add(background);
  pane.open().ignore();
  background.open().ignore();
  loop.runUntilIdle();
  // The ready answer of the background session's open reaches it.
  EXPECT_TRUE(registry.dispatchEvent("terminal_ready", json::object{{"requestId", background.requestId()},
                                                                    {"agentId", "a1"},
                                                                    {"protocolVersion", 3},
                                                                    {"streamId", kTestStreamId}}));
  EXPECT_EQ(background.streamId(), kTestStreamId);
  EXPECT_FALSE(pane.streamId());
  EXPECT_FALSE(registry.dispatchEvent("agent_changed", {}));

  TerminalBinaryFrame key{.kind = TerminalBinaryKind::keyframe, .streamId = kTestStreamId, .payload = utf8Bytes("hi")};
  key.cols = 80;
  key.rows = 24;
  registry.dispatchBinary(*encodeTerminalLocal(key));
  loop.runUntilIdle();
  EXPECT_EQ(background.status(), TerminalSessionStatus::controlling);
  EXPECT_EQ(background.terminal().buffer().lineText(0), "hi");

  // An undecodable message ends every session of the machine.
  registry.dispatchBinary(utf8Bytes("CVTL?"));
  EXPECT_EQ(background.errorMessage(), "Binary terminal frame could not be decoded");
  EXPECT_EQ(pane.errorCode(), "TERMINAL_DISCONNECTED");

  background.dispose();
  EXPECT_TRUE(registry.dispatchEvent("terminal_error", {}));
  EXPECT_EQ(registry.size(), 1u);
  pane.dispose();
}

}  // namespace
}  // namespace corvane
