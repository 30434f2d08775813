#include "app/coding_memory/local_coding_memory_connection.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/ws/ws_frame.h"
#include "tools/fake_daemon/fake_daemon.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

// A socket whose readiness and replies wait until the test settles them.
struct SocketScript {
  int connects = 0;
  int closes = 0;
  bool ready = false;
  std::vector<std::pair<std::string, json::object>> sent;
  std::deque<Completer<void>> readiness;
  std::deque<Completer<json::object>> replies;
  CodingMemorySocket::Hooks hooks;

  void becomeReady() {
    ready = true;
    auto waiting = std::move(readiness);
    for (auto& c : waiting) c.complete();
  }
  void answer(json::object reply) {
    Completer<json::object> c = replies.front();
    replies.pop_front();
    c.complete(std::move(reply));
  }
  template <class E>
  void fail(E error) {
    Completer<json::object> c = replies.front();
    replies.pop_front();
    c.fail(std::move(error));
  }
};

class ScriptedSocket final : public CodingMemorySocket {
 public:
  explicit ScriptedSocket(SocketScript& s) : s_(s) {}
  void connect() override { ++s_.connects; }
  Future<void> waitUntilReady(Duration) override {
    if (s_.ready) return readyVoid();
    s_.readiness.emplace_back();
    return s_.readiness.back().future();
  }
  Future<json::object> request(const std::string& type, json::object payload, Duration) override {
    s_.sent.emplace_back(type, std::move(payload));
    s_.replies.emplace_back();
    return s_.replies.back().future();
  }
  void close() override {
    ++s_.closes;
    auto waiting = std::move(s_.readiness);
    for (auto& c : waiting) c.fail(WsStateError("WS closed"));
    auto replies = std::move(s_.replies);
    for (auto& c : replies) c.fail(WsStateError("WS closed"));
  }

 private:
  SocketScript& s_;
};

std::string failureOf(const Future<json::object>& f) {
  try {
    f.value();
  } catch (const CodingMemoryFailure& e) {
    return e.code();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "(none)";
}

class MemoryConnectionTest : public ::testing::Test {
 protected:
  MemoryConnectionTest()
      : c(
            [this](CodingMemorySocket::Hooks hooks) {
              script.hooks = std::move(hooks);
              return std::make_unique<ScriptedSocket>(script);
            },
            [this] { return owner; }, [this] { ++invalidated; }) {
    c.addListener([this] { ++told; });
  }
  ~MemoryConnectionTest() override {
    c.dispose();
    loop.runUntilIdle();
  }

  FakeLoop loop;
  SocketScript script;
  bool owner = true;
  int invalidated = 0;
  int told = 0;
  LocalCodingMemoryConnection c;
};

TEST_F(MemoryConnectionTest, AClosedConnectionRefusesAndSendsNothing) {
  c.invalidate();
  c.invalidate();
  EXPECT_EQ(invalidated, 1);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(c.epoch(), 1);
  auto f = c.request({{"action", "status"}});
  loop.runUntilIdle();
  EXPECT_EQ(failureOf(f), "OWNER_CHANGED");
  EXPECT_EQ(script.connects, 0);
  EXPECT_TRUE(script.sent.empty());
  EXPECT_FALSE(c.valid());
}

TEST_F(MemoryConnectionTest, TheFirstRequestConnectsAndOthersWaitForTheSameReadiness) {
  auto first = c.request({{"action", "status"}});
  auto second = c.request({{"action", "list"}, {"verb", "other"}});
  loop.runUntilIdle();
  EXPECT_EQ(script.connects, 1);
  EXPECT_TRUE(script.sent.empty());
  script.becomeReady();
  loop.runUntilIdle();
  ASSERT_EQ(script.sent.size(), 2u);
  EXPECT_EQ(script.sent[0].first, "pair");
  EXPECT_EQ(script.sent[1].second, (json::object{{"action", "list"}, {"verb", "memory"}}));
  script.answer({{"ok", true}, {"items", 1}});
  script.answer({{"ok", true}});
  loop.runUntilIdle();
  EXPECT_EQ(first.value().at("items"), 1);
  EXPECT_TRUE(second.isComplete());
}

TEST_F(MemoryConnectionTest, RepliesBecomeTheirCodes) {
  script.becomeReady();
  struct Row {
    const char* name;
    std::function<void()> settle;
    std::string code;
  };
  const std::vector<Row> rows = {
      {"ok false", [&] { script.answer({{"ok", false}}); }, "MEMORY_UNAVAILABLE"},
      {"no ok", [&] { script.answer({{"items", 0}}); }, "MEMORY_UNAVAILABLE"},
      {"error in an ok false reply", [&] { script.answer({{"ok", false}, {"error", "UNSUPPORTED"}}); }, "UNSUPPORTED"},
      {"refusal", [&] { script.fail(WsRequestFailure("pair_result", "NOT_FOUND", std::nullopt, {})); }, "NOT_FOUND"},
      {"time-out", [&] { script.fail(WsRequestTimeout("pair")); }, "TIMEOUT"},
      {"other failure", [&] { script.fail(std::runtime_error("WS disconnected")); }, "other: WS disconnected"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto f = c.request({{"action", "status"}});
    loop.runUntilIdle();
    row.settle();
    loop.runUntilIdle();
    EXPECT_EQ(failureOf(f), row.code);
  }
  EXPECT_TRUE(c.valid()) << "failed replies leave the connection open";
}

TEST_F(MemoryConnectionTest, AReplyAcrossAnInterruptionIsDiscarded) {
  script.becomeReady();
  auto f = c.request({{"action", "apply"}});
  loop.runUntilIdle();
  script.hooks.status(ConnectionStatus::reconnecting);
  script.hooks.status(ConnectionStatus::connected);
  EXPECT_EQ(c.epoch(), 1);
  EXPECT_EQ(told, 2);
  script.answer({{"ok", true}});
  loop.runUntilIdle();
  EXPECT_EQ(failureOf(f), "CONNECTION_CHANGED");
  auto next = c.request({{"action", "apply"}});
  loop.runUntilIdle();
  script.answer({{"ok", true}});
  loop.runUntilIdle();
  EXPECT_FALSE(next.hasError()) << "a request sent after the interruption is kept";
}

TEST_F(MemoryConnectionTest, TheCreatorClosingFailsWaitingRequestsWithTheClosedError) {
  auto waitingReady = c.request({{"action", "status"}});
  loop.runUntilIdle();
  c.invalidate();
  loop.runUntilIdle();
  EXPECT_EQ(failureOf(waitingReady), "other: WS closed");
  EXPECT_EQ(codingMemoryError(waitingReady.error()),
            "Memories are unavailable right now. Try again when the local service is ready.");
  EXPECT_EQ(script.closes, 1);
}

TEST_F(MemoryConnectionTest, AnOwnerChangeDuringARequestClosesOnce) {
  auto f = c.request({{"action", "status"}});
  loop.runUntilIdle();
  owner = false;
  EXPECT_FALSE(c.valid());
  script.becomeReady();
  loop.runUntilIdle();
  EXPECT_EQ(failureOf(f), "OWNER_CHANGED");
  EXPECT_TRUE(script.sent.empty());
  EXPECT_EQ(script.closes, 1);
  EXPECT_EQ(invalidated, 1);
  EXPECT_EQ(told, 1);
}

TEST_F(MemoryConnectionTest, AnAuthenticationFailureInvalidates) {
  script.hooks.authenticationFailed("expired");
  EXPECT_TRUE(c.closed());
  EXPECT_EQ(invalidated, 1);
  script.hooks.status(ConnectionStatus::disconnected);
  EXPECT_EQ(told, 1) << "a closed connection tells nothing more";
}

TEST(CodingMemoryErrorTest, CodesShowTheirSentences) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"OWNER_CHANGED", "Your account changed. Reopen Memories to continue."},
      {"UNVERIFIED_CALLER", "Open Corvane directly on this computer to manage memories."},
      {"PAGE_CHANGED",
       "Memories changed while you were reviewing. Refresh and review the current version. Your edit is still here."},
      {"CONNECTION_CHANGED", "This preview expired or the connection changed. Review it again before applying."},
      {"MEMORY_NOT_ACTIVE", "This memory can no longer be limited this way. Go back and refresh its details."},
      {"TIMEOUT",
       "The local service did not reply. If you were saving, refresh to check whether it finished before trying "
       "again."},
      {"not_found", "Memories are unavailable right now. Try again when the local service is ready."},
  };
  for (const auto& [code, text] : rows)
    EXPECT_EQ(codingMemoryError(std::make_exception_ptr(CodingMemoryFailure(code))), text) << code;
  EXPECT_EQ(CodingMemoryFailure("NOT_FOUND").what(), std::string("Coding memory: NOT_FOUND"));
}

// Over loopback: the daemon sees a tool client and "pair" frames.
TEST(MemoryConnectionLoopbackTest, RequestsGoAsPairFramesOfAToolClient) {
  FakeLoop loop;
  fake::FakeDaemon daemon;
  daemon.reply("pair", fake::ScriptedReply::with({{"ok", true}, {"memories", json::array{}}}));
  LocalCliEndpoint endpoint;
  endpoint.wsUri = daemon.wsUrl();
  endpoint.protocolVersion = 3;
  auto c = std::make_shared<LocalCodingMemoryConnection>(endpoint, [] { return true; }, nullptr, "machine-1", [] {});
  auto f = c->request({{"action", "list"}});
  ASSERT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  EXPECT_TRUE(f.value().contains("memories"));
  auto select = daemon.receivedOfType("machine_select");
  ASSERT_EQ(select.size(), 1u);
  const json::object& hello = select[0].at("payload").as_object();
  EXPECT_EQ(hello.at("tool"), true);
  EXPECT_EQ(hello.at("localProtocolVersion"), 3);
  auto pair = daemon.receivedOfType("pair");
  ASSERT_EQ(pair.size(), 1u);
  EXPECT_EQ(pair[0].at("payload").at("verb"), "memory");
  EXPECT_EQ(pair[0].at("payload").at("action"), "list");
  c->dispose();
  c.reset();
  EXPECT_TRUE(loop.runUntil([&] { return daemon.sessionCount() == 1; }));
  loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace corvane
