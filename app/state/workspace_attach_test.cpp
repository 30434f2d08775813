#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"
#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace workspace_test;
using state_test::MemoryStore;
namespace json = boost::json;

constexpr char kSecondStream[] = "89abcdef-0123-4567-89ab-cdef01234567";

struct AttachRig {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;
  FakeWorkspaceHost& host = rig.host;

  // Places the agent while its machine has no terminals yet (nothing attaches).
  TerminalPanePtr placeDetached(const std::string& machineId, const std::string& agentId) {
    host.terminalMachines.erase(machineId);
    rig.place(machineId, agentId);
    return w.activeSwarm().paneById(*w.activeSwarm().focusedPaneId);
  }
  // A pane attached automatically once its machine gave terminals that
  // need no takeover.
  TerminalPanePtr attachedOnMachineWithoutTakeover(const std::string& machineId, const std::string& agentId) {
    TerminalPanePtr pane = placeDetached(machineId, agentId);
    host.giveTerminals(machineId, true);
    w.attachPendingPanes(machineId, AttachIntent::automatic);
    loop.runUntilIdle();
    return pane;
  }
  // The pane view reported its size: the session sends its open.
  void showPane(const TerminalPanePtr& pane) {
    pane->session->reportViewport(100, 30);
    loop.runUntilIdle();
  }
  // The daemon's ready answer to the pane's latest open, through the event routing.
  void ready(const TerminalPanePtr& pane, const std::string& streamId, const std::string& machineId = "m1") {
    json::object frame{{"type", "terminal_ready"},
                       {"payload", json::object{{"requestId", pane->session->requestId()},
                                                {"agentId", *pane->agentId},
                                                {"protocolVersion", 3},
                                                {"streamId", streamId}}}};
    w.handleTerminalEvent(machineId, std::move(frame)).ignore();
    loop.runUntilIdle();
  }
  std::string keyframeBytes(const std::string& streamId, const std::string& text) {
    TerminalBinaryFrame key{.kind = TerminalBinaryKind::keyframe, .streamId = streamId,
                            .payload = Bytes(text.begin(), text.end())};
    key.cols = 100;
    key.rows = 30;
    Bytes bytes = *encodeTerminalLocal(key);
    return std::string(bytes.begin(), bytes.end());
  }
  std::optional<bool> lastOpenTakeover() const {
    auto opens = host.controlsOfType("terminal_open");
    if (opens.empty()) return std::nullopt;
    const json::value* t = opens.back().payload.if_contains("takeover");
    return !(t && t->is_bool() && !t->get_bool());
  }
};

TEST(WorkspaceAttachTest, WhichPendingPaneAttachesAndWithTakeover) {
  using I = AttachIntent;
  struct Case {
    const char* name;
    bool onActiveTab;
    I call;
    bool claim;
    bool noTakeover;
    bool attaches;
    bool takeover;
  };
  const Case cases[] = {
      {"person call on the active tab", true, I::person, false, false, true, true},
      {"claimed restore, automatic call", true, I::automatic, true, false, true, true},
      {"automatic call after the claim expired", true, I::automatic, false, false, false, false},
      {"automatic call, machine without takeover", true, I::automatic, false, true, true, false},
      {"background tab, never attached", false, I::person, true, true, false, false},
  };
  for (const Case& c : cases) {
    AttachRig r;
    TerminalPanePtr pane = r.placeDetached("m1", "a1");
    if (!c.onActiveTab) r.w.newSwarm({.name = "Other"});
    pane->claimOnAttach = c.claim;
    r.host.giveTerminals("m1", c.noTakeover);
    r.w.attachPendingPanes("m1", c.call);
    r.loop.runUntilIdle();
    ASSERT_EQ(pane->session != nullptr, c.attaches) << c.name;
    if (!c.attaches) continue;
    r.showPane(pane);
    EXPECT_EQ(r.lastOpenTakeover(), c.takeover) << c.name;
    EXPECT_FALSE(pane->claimOnAttach && c.takeover) << c.name << ": a person attach clears the claim";
    pane->session->dispose();
  }
}

TEST(WorkspaceAttachTest, SelectingATabAttachesItsPanesOthersStayDetached) {
  AttachRig r;
  TerminalPanePtr first = r.placeDetached("m1", "a1");
  const std::string firstTab = r.w.activeSwarmId();
  r.w.newSwarm({.name = "Second"});
  TerminalPanePtr second = r.placeDetached("m1", "a2");
  r.w.newSwarm({.name = "Third"});
  TerminalPanePtr third = r.placeDetached("m1", "a3");
  r.host.giveTerminals("m1", true);

  r.w.selectSwarm(firstTab);
  r.loop.runUntilIdle();
  ASSERT_TRUE(first->session);
  EXPECT_FALSE(second->session);
  EXPECT_FALSE(third->session);
  r.showPane(first);
  EXPECT_EQ(r.lastOpenTakeover(), true);
  EXPECT_EQ(r.host.controlsOfType("terminal_open").back().payload.at("cols"), 100);

  // An agent placed on the active tab attaches at once, with takeover.
  r.rig.place("m1", "a4");
  TerminalPanePtr placed = r.w.focusedPane();
  ASSERT_TRUE(placed && placed->session);
  EXPECT_EQ(r.w.activeTerminal(), placed->session.get());
  first->session->dispose();
  placed->session->dispose();
}

TEST(WorkspaceAttachTest, NoSessionWithoutTerminalsOrWithoutTheAgentsTerminal) {
  struct Case {
    const char* name;
    bool terminals;
    bool offline;
    bool agentTerminal;
    bool linkAllows;
    bool attaches;
  };
  const Case cases[] = {
      {"all there", true, false, true, true, true},
      {"machine without terminals", false, false, true, true, false},
      {"machine offline", true, true, true, true, false},
      {"agent reports no terminal", true, false, false, true, false},
      {"machine needs linking", true, false, true, false, false},
  };
  for (const Case& c : cases) {
    AttachRig r;
    TerminalPanePtr pane = r.placeDetached("m1", "a1");
    r.host.giveTerminals("m1", true);
    r.host.terminalMachines["m1"].terminalAvailable = c.terminals;
    r.host.terminalMachines["m1"].offline = c.offline;
    r.host.terminalMachines["m1"].linkAllows = c.linkAllows;
    r.host.agents[{"m1", "a1"}].terminalAvailable = c.agentTerminal;
    r.w.attachPendingPanes("m1", AttachIntent::person);
    r.loop.runUntilIdle();
    EXPECT_EQ(pane->session != nullptr, c.attaches) << c.name;
    if (pane->session) pane->session->dispose();
  }
}

TEST(WorkspaceAttachTest, AFailingTerminalIsRetriedOnTheBackOffForever) {
  AttachRig r;
  TerminalPanePtr pane = r.attachedOnMachineWithoutTakeover("m1", "a1");
  ASSERT_TRUE(pane->session);
  r.showPane(pane);
  // Each open fails as soon as it is sent; the next one follows the back-off.
  std::vector<int64_t> gaps;
  MonoTime last = r.loop.now();
  size_t opens = r.host.controlsOfType("terminal_open").size();
  pane->session->transportLost("gone");
  for (int i = 0; i < 8; ++i) {
    for (int s = 0; s < 31 && r.host.controlsOfType("terminal_open").size() == opens; ++s) {
      r.loop.advance(1s);
      r.loop.runUntilIdle();
    }
    ASSERT_EQ(r.host.controlsOfType("terminal_open").size(), opens + 1) << "retry " << i;
    opens += 1;
    gaps.push_back(std::chrono::duration_cast<std::chrono::seconds>(r.loop.now() - last).count());
    last = r.loop.now();
    EXPECT_EQ(r.lastOpenTakeover(), false) << "retries never take the terminal over";
    pane->session->transportLost("gone again");
  }
  EXPECT_EQ(gaps, (std::vector<int64_t>{1, 2, 4, 8, 16, 30, 30, 30}));
  EXPECT_EQ(r.w.paneRetries().attempts(pane->id), 8);

  // A session whose close ran is not retried.
  pane->session->close().ignore();
  r.loop.runUntilIdle();
  r.loop.advance(60s);
  r.loop.runUntilIdle();
  EXPECT_EQ(r.host.controlsOfType("terminal_open").size(), opens);
  EXPECT_FALSE(r.w.paneRetries().waiting(pane->id));
  pane->session->dispose();
}

TEST(WorkspaceAttachTest, RetryIsWantedOnlyOnAnOnlineMachineWithoutTakeover) {
  struct Case {
    const char* name;
    bool noTakeover;
    std::optional<bool> online;
    bool retried;
  };
  const Case cases[] = {
      {"online, no takeover needed", true, true, true},
      {"machine needs takeover", false, true, false},
      {"online state not yet known", true, std::nullopt, false},
      {"machine offline", true, false, false},
  };
  for (const Case& c : cases) {
    AttachRig r;
    TerminalPanePtr pane = r.placeDetached("m1", "a1");
    r.host.giveTerminals("m1", c.noTakeover, c.online);
    r.w.attachPendingPanes("m1", AttachIntent::person);
    r.loop.runUntilIdle();
    ASSERT_TRUE(pane->session) << c.name;
    pane->session->transportLost("gone");
    EXPECT_EQ(r.w.paneRetryWanted(*pane), c.retried) << c.name;
    EXPECT_EQ(r.w.paneRetries().waiting(pane->id), c.retried) << c.name;
    EXPECT_TRUE(r.w.paneNeedsAttach(*pane)) << c.name;
    pane->session->dispose();
  }
}

TEST(WorkspaceAttachTest, OnlyTheFirstRetryRedials) {
  AttachRig r;
  TerminalPanePtr pane = r.attachedOnMachineWithoutTakeover("m1", "a1");
  r.host.controlsSent = false;  // every open fails to send
  r.showPane(pane);
  const int atFirstOpen = r.host.redials;
  EXPECT_EQ(atFirstOpen, 1);
  for (int s = 0; s < 300; ++s) {
    r.loop.advance(1s);
    r.loop.runUntilIdle();
  }
  EXPECT_GE(r.w.paneRetries().attempts(pane->id), 4);
  EXPECT_EQ(r.host.redials, atFirstOpen + 1);
  pane->session->dispose();
}

TEST(WorkspaceAttachTest, BinaryFramesGoToTheSessionOfTheirStream) {
  AttachRig r;
  TerminalPanePtr one = r.placeDetached("m1", "a1");
  TerminalPanePtr two = r.placeDetached("m1", "a2");
  TerminalPanePtr other = r.placeDetached("m2", "a3");
  r.host.giveTerminals("m1", true);
  r.host.giveTerminals("m2", true);
  r.w.attachPendingPanes("m1", AttachIntent::person);
  r.w.attachPendingPanes("m2", AttachIntent::person);
  r.loop.runUntilIdle();
  for (const TerminalPanePtr& p : {one, two, other}) r.showPane(p);
  r.ready(one, kTestStreamId);
  r.ready(two, kSecondStream);
  EXPECT_EQ(one->session->streamId(), kTestStreamId);
  EXPECT_EQ(two->session->streamId(), kSecondStream);

  r.w.handleTerminalBinary("m1", r.keyframeBytes(kSecondStream, "second")).ignore();
  r.loop.runUntilIdle();
  EXPECT_EQ(two->session->status(), TerminalSessionStatus::controlling);
  EXPECT_EQ(two->session->terminal().buffer().lineText(0), "second");
  EXPECT_EQ(one->session->status(), TerminalSessionStatus::opening);

  // A stream no session has is dropped; another machine's frames go nowhere here.
  r.w.handleTerminalBinary("m1", r.keyframeBytes("00000000-0000-0000-0000-000000000000", "x")).ignore();
  r.w.handleTerminalBinary("m2", r.keyframeBytes(kTestStreamId, "wrong machine")).ignore();
  r.loop.runUntilIdle();
  EXPECT_EQ(one->session->status(), TerminalSessionStatus::opening);

  // An undecodable message fails every session of that machine only.
  r.w.handleTerminalBinary("m1", "CVTL?").ignore();
  r.loop.runUntilIdle();
  EXPECT_EQ(one->session->errorMessage(), "Binary terminal frame could not be decoded");
  EXPECT_EQ(two->session->errorMessage(), "Binary terminal frame could not be decoded");
  EXPECT_EQ(other->session->status(), TerminalSessionStatus::opening);

  // What a session sends goes out in the local envelope on its machine.
  r.ready(other, kTestStreamId, "m2");
  r.w.handleTerminalBinary("m2", r.keyframeBytes(kTestStreamId, "$ ")).ignore();
  r.loop.runUntilIdle();
  other->session->sendInput("ls\r");
  r.loop.advance(100ms);
  r.loop.runUntilIdle();
  ASSERT_FALSE(r.host.binaries.empty());
  EXPECT_EQ(r.host.binaries.back().first, "m2");
  std::string sent = r.host.binaries.back().second;
  auto frame = decodeTerminalLocal(ByteView(reinterpret_cast<const uint8_t*>(sent.data()), sent.size()));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->kind, TerminalBinaryKind::input);
  for (const TerminalPanePtr& p : {one, two, other}) p->session->dispose();
}

TEST(WorkspaceAttachTest, SessionsOfNoPaneSeeTheirMachinesTraffic) {
  AttachRig r;
  r.host.giveTerminals("m1", true);
  auto background = std::make_shared<TerminalSession>(
      TerminalSessionOptions{.agentId = "a9", .machineId = "m1"},
      TerminalSessionCallbacks{.requestRedial = [] { return readyVoid(); },
                               .sendControl = [](std::string, json::object) { return Future<bool>::ready(true); },
                               .sendBinary = [](TerminalBinaryFrame) { return Future<bool>::ready(true); }});
  r.w.addBackgroundSession(background);
  background->open().ignore();
  r.loop.runUntilIdle();
  EXPECT_EQ(r.w.terminalSessionsFor("m1").size(), 1u);
  json::object frame{{"type", "terminal_ready"},
                     {"payload", json::object{{"requestId", background->requestId()},
                                              {"agentId", "a9"},
                                              {"protocolVersion", 3},
                                              {"streamId", kTestStreamId}}}};
  r.w.handleTerminalEvent("m1", frame).ignore();
  r.loop.runUntilIdle();
  EXPECT_EQ(background->streamId(), kTestStreamId);
  r.w.handleTerminalBinary("m1", r.keyframeBytes(kTestStreamId, "hi")).ignore();
  r.loop.runUntilIdle();
  EXPECT_EQ(background->status(), TerminalSessionStatus::controlling);
  r.w.removeBackgroundSession(*background);
  EXPECT_TRUE(r.w.terminalSessionsFor("m1").empty());
  background->dispose();
}

TEST(WorkspaceAttachTest, ClosingAPaneClosesItsStreamAndDisposesTheSession) {
  AttachRig r;
  r.host.giveTerminals("m1", true);
  r.rig.place("m1", "a1");
  r.rig.place("m1", "a2");
  TerminalPanePtr pane = r.w.focusedPane();
  ASSERT_TRUE(pane && pane->session);
  r.showPane(pane);
  r.ready(pane, kTestStreamId);
  std::shared_ptr<TerminalSession> session = pane->session;
  r.w.closePane(pane->id).ignore();
  r.loop.runUntilIdle();
  EXPECT_FALSE(pane->session);
  EXPECT_TRUE(session->disposed());
  auto closes = r.host.controlsOfType("terminal_close");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].payload.at("streamId"), kTestStreamId);
  for (const TerminalPanePtr& p : r.w.allPanes()) {
    if (p->session) p->session->dispose();
  }
}

}  // namespace
}  // namespace corvane
