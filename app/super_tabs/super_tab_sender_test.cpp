#include "app/super_tabs/super_tab_sender.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/super_tabs/super_tab_command.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;
using State = SuperTabOutgoingState;

const std::string kSenderParts = "/api/super-tabs/t1/parts";
const std::string kSenderChanges = "/api/super-tabs/t1/changes";
const std::string kCommands = "/api/super-tabs/t1/commands";
const std::string kMessages = "/api/super-tabs/t1/conversations/c1/messages";

json::object sendCommand(const std::string& text, std::string conversation = "c1") {
  return {{"type", "message.send"}, {"conversationId", conversation}, {"text", text}, {"replyTo", nullptr},
          {"recipientIds", json::array()}};
}

json::object messageJson(const std::string& id, int64_t sequence, const std::string& text, std::string author = "p1") {
  return {{"id", id}, {"conversationId", "c1"}, {"text", text}, {"sequence", sequence},
          {"author", {{"kind", "person"}, {"id", author}}}, {"source", {{"kind", "composer"}}}};
}

class SenderTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::vector<std::string> writes;
  bool failWrites = false;
  std::unique_ptr<SuperTabController> controller;
  std::string role = "owner";

  void open(json::object doc = {}) {
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    hooks.writeLocalState = [this](std::string text) {
      if (failWrites) return Future<void>::failed(std::runtime_error("disk full"));
      writes.push_back(std::move(text));
      return readyVoid();
    };
    controller = std::make_unique<SuperTabController>("t1", "p1", doc, std::move(hooks), loop);
  }
  void start(json::object doc = {}) {
    swarm.answer(kSenderParts, partsDocument("t1", {"lead", "c1"}, "c0", 10, {{"p1", role}}));
    swarm.answer(kSenderChanges, json::object{{"cursor", "c1"}});
    open(std::move(doc));
    controller->start();
    loop.runUntilIdle();
    controller->editLocalState().selectedId = "c1";
  }
  SuperTabSender& sender() { return controller->sender(); }
  size_t callsTo(const std::string& prefix) {
    size_t n = 0;
    for (const auto& p : swarm.paths()) n += p.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<const ScriptedSwarm::Call*> posts() {
    std::vector<const ScriptedSwarm::Call*> out;
    for (const auto& c : swarm.calls) {
      if (c.path == kCommands) out.push_back(&c);
    }
    return out;
  }
  std::string postedText(size_t i) { return std::string(posts().at(i)->body->at("command").at("text").as_string()); }
  std::string postedId(size_t i) { return std::string(posts().at(i)->body->at("operationId").as_string()); }
  // Each command answer waits for the test.
  std::vector<Completer<json::value>> gates;
  void gateCommands() {
    swarm.replies.erase(kCommands);
    swarm.on(kCommands, [this] {
      gates.emplace_back();
      return gates.back().future();
    });
  }
  Future<SuperTabResult> sendText(const std::string& text) {
    sender().setDraft("c1", text);
    return sender().send();
  }
  // Starts with three texts queued behind the first post.
  void startWithThreeQueued() {
    start();
    gateCommands();
    for (const char* text : {"one", "two", "three"}) sendText(text).ignore();
    loop.runUntilIdle();
  }
  // "one" in flight for c1, a long text queued for "lead".
  void startWithALongTextForLead() {
    start();
    gateCommands();
    sendText("one").ignore();
    controller->editLocalState().selectedId = "lead";
    sender().setDraft("lead", "  a   long\n\ttext " + std::string(200, 'z'));
    sender().send().ignore();
  }
  std::vector<State> states(const std::string& conversation = "c1") {
    std::vector<State> out;
    for (const auto& row : sender().outgoing(conversation)) out.push_back(row.state);
    return out;
  }
  std::vector<std::string> rowTexts(const std::string& conversation = "c1") {
    std::vector<std::string> out;
    for (const auto& row : sender().outgoing(conversation)) out.push_back(row.text);
    return out;
  }
};

// Every outcome of a post, as the command slot, the operation error and
// the state reads see it.
TEST_F(SenderTest, FailureTable) {
  struct Case {
    const char* name;
    int status;  // -1: a failure that is not a Swarm failure; 200: confirmed
    const char* code;
    const char* message;
    bool kept;
    const char* error;  // "" for none
    const char* errorCode;
    bool refusedRow;
    bool stateRead;
    bool updateRequired;
  };
  const Case cases[] = {
      {"confirmed", 200, "", "", false, "", "", false, true, false},
      {"426 any code", 426, "NOPE", "Old.", false, "Update Corvane to keep using this Swarm.", "UPDATE_REQUIRED", true,
       false, true},
      {"update required not 400", 409, "UPDATE_REQUIRED", "Old.", false, "Update Corvane to keep using this Swarm.",
       "UPDATE_REQUIRED", true, false, true},
      {"update required with 400", 400, "UPDATE_REQUIRED", "Old client.", false, "Old client.", "UPDATE_REQUIRED",
       true, false, false},
      {"409", 409, "CONFLICT", "Taken.", false, "Taken.", "CONFLICT", true, false, false},
      {"403 forbidden", 403, "FORBIDDEN", "No.", false, "No.", "FORBIDDEN", true, true, false},
      {"404 gone", 404, "NOT_FOUND", "Gone.", false, "Gone.", "NOT_FOUND", true, true, false},
      {"408", 408, "TIMEOUT", "Slow.", true, "Slow.", "TIMEOUT", false, false, false},
      {"429", 429, "RATE_LIMITED", "Wait.", true, "Wait.", "RATE_LIMITED", false, false, false},
      {"503", 503, "DOWN", "Later.", true, "Later.", "DOWN", false, false, false},
      {"503 read-only", 503, "READ_ONLY", "Read only.", true, "Read only.", "READ_ONLY", false, true, false},
      {"status 0", 0, "NETWORK", "Offline.", true, "Offline.", "NETWORK", false, false, false},
      {"not a Swarm failure", -1, "", "", true, "The action is not confirmed. Retry to check it.", "", false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swarm = ScriptedSwarm();
    controller.reset();
    start();
    if (c.status == 200) {
      swarm.answer(kCommands, json::object{{"result", {{"messageId", "m1"}}}});
    } else if (c.status == -1) {
      swarm.on(kCommands, [] { return Future<json::value>::failed(std::runtime_error("socket")); });
    } else {
      swarm.fail(kCommands, SuperTabFailure(c.code, c.message, c.status));
    }
    size_t readsBefore = callsTo(kSenderChanges);
    auto result = sender().command(sendCommand("hi"));
    loop.runUntilIdle();
    ASSERT_TRUE(result.isComplete());
    EXPECT_EQ(result.value().has_value(), c.status == 200);
    EXPECT_EQ(sender().pendingCommand() != nullptr, c.kept);
    EXPECT_FALSE(sender().inFlight());
    EXPECT_EQ(sender().operationError().value_or(""), c.error);
    EXPECT_EQ(sender().operationErrorCode().value_or(""), c.errorCode);
    EXPECT_EQ(sender().operationConversation().value_or(""), c.status == 200 ? "" : "c1");
    auto rows = sender().outgoing("c1");
    bool refused = !rows.empty() && rows.front().state == State::refused;
    EXPECT_EQ(refused, c.refusedRow);
    if (c.kept) {
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows.front().state, State::unconfirmed);
    }
    EXPECT_EQ(callsTo(kSenderChanges) > readsBefore, c.stateRead);
    EXPECT_EQ(controller->updateRequired(), c.updateRequired);
    EXPECT_EQ(posts().size(), 1u);
  }
}

TEST_F(SenderTest, TheSlotTakesOneCommandAtATime) {
  start();
  gateCommands();
  auto first = sender().command({{"type", "tab.rename"}, {"name", "A"}});
  auto second = sender().command({{"type", "tab.rename"}, {"name", "B"}});
  loop.runUntilIdle();
  ASSERT_TRUE(second.isComplete());
  EXPECT_FALSE(second.value());
  EXPECT_EQ(posts().size(), 1u);
  EXPECT_TRUE(sender().inFlight());
  // The slot was saved before the post.
  ASSERT_FALSE(writes.empty());
  EXPECT_NE(writes.back().find(postedId(0)), std::string::npos);
  gates.at(0).complete(json::object{});
  loop.runUntilIdle();
  ASSERT_TRUE(first.value());
  EXPECT_TRUE(first.value()->empty());
  EXPECT_FALSE(sender().pendingCommand());
}

TEST_F(SenderTest, CredentialNoticesAndRetriesUnderTheSameOperationId) {
  start();
  swarm.fail(kCommands, SuperTabFailure("RATE_LIMITED", "Wait.", 429));
  swarm.answer(kCommands, json::object{{"result", {{"credentialNotice", "Token renewed."}}}});
  auto first = sender().command({{"type", "tab.rename"}, {"name", "A"}});
  loop.runUntilIdle();
  EXPECT_FALSE(first.value());
  // While pending, the error is kept when taken.
  EXPECT_EQ(sender().takeOperationError(), "Wait.");
  EXPECT_EQ(sender().takeOperationError(), "Wait.");
  auto again = sender().retry();
  loop.runUntilIdle();
  ASSERT_TRUE(again.value());
  ASSERT_EQ(posts().size(), 2u);
  EXPECT_EQ(postedId(0), postedId(1));
  EXPECT_EQ(sender().operationNotice(), "Token renewed.");
  EXPECT_EQ(sender().takeOperationError(), std::nullopt);
}

TEST_F(SenderTest, TakeOperationErrorGivesAFreeSlotsErrorOnce) {
  start();
  swarm.fail(kCommands, SuperTabFailure("CONFLICT", "Taken.", 409));
  sender().command({{"type", "conversation.archive"}, {"conversationId", "c1"}}).ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(sender().outgoing("c1").empty());
  EXPECT_EQ(sender().composerError("c1"), "Taken.");
  EXPECT_EQ(sender().composerError("lead"), std::nullopt);
  EXPECT_EQ(sender().takeOperationError(), "Taken.");
  EXPECT_EQ(sender().takeOperationError(), std::nullopt);
}

TEST_F(SenderTest, NewSessionRefusalDropsTheKeyAndNotesTheTime) {
  start();
  swarm.fail(kCommands, SuperTabFailure("VALIDATION_ERROR", "Unrecognized key(s) in object: 'newSession'", 400));
  json::object command = sendCommand("start it");
  command["newSession"] = true;
  sender().command(command).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(sender().operationError(), "New sessions aren't available yet; send without it?");
  EXPECT_TRUE(sender().newSessionRefusedAt());
  ASSERT_EQ(controller->localState().refused.size(), 1u);
  EXPECT_FALSE(controller->localState().refused.front().second.front().command.contains("newSession"));
}

TEST_F(SenderTest, ViewersMayOnlyLeave) {
  role = "viewer";
  start();
  swarm.answer(kCommands, json::object{});
  EXPECT_FALSE(sender().canWrite());
  auto other = sender().command({{"type", "tab.rename"}, {"name", "A"}});
  auto othersRemoval = sender().command({{"type", "member.remove"}, {"userId", "p2"}});
  loop.runUntilIdle();
  EXPECT_FALSE(other.value());
  EXPECT_FALSE(othersRemoval.value());
  EXPECT_TRUE(posts().empty());
  auto leave = sender().command({{"type", "member.remove"}, {"userId", "p1"}});
  loop.runUntilIdle();
  EXPECT_TRUE(leave.value());
  EXPECT_EQ(posts().size(), 1u);
}

TEST_F(SenderTest, RenameTrimsAndBusyGivesItsText) {
  start();
  gateCommands();
  auto renamed = sender().renameAgent("a1", "  Scout \n");
  loop.runUntilIdle();
  EXPECT_EQ(posts().at(0)->body->at("command"), json::parse(R"({"type":"agent.rename","agentId":"a1","name":"Scout"})"));
  auto busy = sender().setTaskPriority("c1", "p1");
  loop.runUntilIdle();
  EXPECT_EQ(busy.value(), "Another change is on its way. Try again.");
  gates.at(0).complete(json::object{});
  loop.runUntilIdle();
  EXPECT_EQ(renamed.value(), std::nullopt);
}

TEST_F(SenderTest, ThreeTextsGoOneAfterAnotherInSendOrder) {
  start();
  gateCommands();
  auto a = sendText("one");
  auto b = sendText("two");
  auto c = sendText(" three ");
  EXPECT_EQ(states(), (std::vector<State>{State::sending, State::sending, State::sending}));
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{"one", "two", "three"}));
  loop.runUntilIdle();
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(postedText(0), "one");
  EXPECT_EQ(sender().draft("c1"), "");
  for (size_t i = 0; i < 3; ++i) {
    gates.at(i).complete(json::object{{"result", {{"messageId", "m" + std::to_string(i + 1)}}}});
    loop.runUntilIdle();
  }
  ASSERT_EQ(posts().size(), 3u);
  EXPECT_EQ(postedText(1), "two");
  EXPECT_EQ(postedText(2), "three");
  EXPECT_EQ(a.value()->at("messageId"), "m1");
  EXPECT_EQ(c.value()->at("messageId"), "m3");
  EXPECT_EQ(states(), (std::vector<State>{State::confirmed, State::confirmed, State::confirmed}));
  for (const auto& row : sender().outgoing("c1")) EXPECT_TRUE(row.confirmedAt);
  EXPECT_FALSE(sender().draining());
}

TEST_F(SenderTest, AnUnconfirmedTextRefusesTheOnesBehindIt) {
  startWithThreeQueued();
  gates.at(0).complete(json::object{{"result", {{"messageId", "m1"}}}});
  loop.runUntilIdle();
  gates.at(1).completeError(std::make_exception_ptr(SuperTabFailure("DOWN", "Later.", 503)));
  loop.runUntilIdle();
  EXPECT_EQ(posts().size(), 2u);
  auto rows = sender().outgoing("c1");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].state, State::confirmed);
  EXPECT_EQ(rows[1].state, State::unconfirmed);
  EXPECT_EQ(rows[2].state, State::refused);
  EXPECT_EQ(rows[2].error, "An earlier message needs confirmation.");
  EXPECT_EQ(rows[2].text, "three");
  // A text may not wait behind an unconfirmed one.
  EXPECT_FALSE(sender().canQueueText());
}

TEST_F(SenderTest, QueuedTextsMeetTheirConversationsFate) {
  startWithALongTextForLead();
  sender().setDraft("lead", "second");
  sender().send().ignore();
  loop.runUntilIdle();
  // The next read finds "lead" gone and c1 archived.
  swarm.replies.erase(kSenderChanges);
  swarm.answer(kSenderChanges,
               json::object{{"cursor", "c2"},
                            {"groups", json::array{json::object{{"key", "lead"}, {"version", 2}, {"deleted", true}},
                                                   groupPart("c1", 2, {{"archived", true}})}}});
  controller->editLocalState().selectedId = "c1";
  sendText("two").ignore();
  loop.advance(3s);
  ASSERT_TRUE(controller->snapshot()->conversation("c1")->archived);
  gates.at(0).complete(json::object{{"result", {{"messageId", "m1"}}}});
  loop.runUntilIdle();
  EXPECT_EQ(posts().size(), 1u);
  EXPECT_EQ(sender().operationNotice(), "Not sent: 2 messages. Their conversation is no longer available.");
  auto rows = sender().outgoing("c1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].state, State::refused);
  EXPECT_EQ(rows[1].error, "This conversation is no longer writable.");
  EXPECT_TRUE(sender().outgoing("lead").empty());
}

TEST_F(SenderTest, OneDroppedTextIsQuotedInTheNotice) {
  startWithALongTextForLead();
  swarm.replies.erase(kSenderChanges);
  swarm.answer(kSenderChanges,
               json::object{{"cursor", "c2"},
                            {"groups", json::array{json::object{{"key", "lead"}, {"version", 2}, {"deleted", true}}}}});
  loop.advance(3s);
  gates.at(0).complete(json::object{});
  loop.runUntilIdle();
  std::string excerpt = "a long text " + std::string(67, 'z') + "…";
  EXPECT_EQ(sender().operationNotice(), "Not sent: “" + excerpt + "”. Its conversation is no longer available.");
}

TEST_F(SenderTest, AnOutgoingRowBecomesItsMessageWithoutChangingIdentity) {
  start();
  gateCommands();
  sendText("one").ignore();
  sendText("two").ignore();
  loop.runUntilIdle();
  std::string firstOp = postedId(0);
  std::string firstId = superTabMessageId("p1", firstOp, "t1");
  // The service's copy of the first text is loaded before its answer.
  swarm.answer(kMessages, json::object{{"messages", json::array{messageJson(firstId, 1, "one")}}, {"next", nullptr}});
  controller->messages().loadMessages("c1").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(rowTexts(), std::vector<std::string>{"two"});
  EXPECT_EQ(sender().messageIdentity(firstId), firstOp);
  gates.at(0).complete(json::object{{"result", {{"messageId", firstId}}}});
  loop.runUntilIdle();
  EXPECT_EQ(sender().messageIdentity(firstId), firstOp);
  EXPECT_EQ(rowTexts(), std::vector<std::string>{"two"});
  std::string secondOp = postedId(1);
  std::string secondId = superTabMessageId("p1", secondOp, "t1");
  gates.at(1).complete(json::object{{"result", {{"messageId", secondId}}}});
  loop.runUntilIdle();
  ASSERT_EQ(states(), std::vector<State>{State::confirmed});
  EXPECT_EQ(sender().outgoing("c1").front().operationId, secondOp);
  swarm.replies.erase(kMessages);
  swarm.answer(kMessages, json::object{{"messages", json::array{messageJson(secondId, 2, "two")}}, {"next", nullptr}});
  controller->messages().loadMessages("c1").ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(sender().outgoing("c1").empty());
  EXPECT_EQ(sender().messageIdentity(secondId), secondOp);
}

TEST_F(SenderTest, DiscardAndRetryOfRows) {
  start();
  swarm.fail(kCommands, SuperTabFailure("DOWN", "Later.", 503));
  sendText("one").ignore();
  loop.runUntilIdle();
  auto rows = sender().outgoing("c1");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].state, State::unconfirmed);
  sender().discardOutgoing(rows[0]);
  EXPECT_FALSE(sender().pendingCommand());
  EXPECT_TRUE(sender().outgoing("c1").empty());
  EXPECT_EQ(sender().draft("c1"), "");
  EXPECT_TRUE(controller->localState().sendOrder.empty());

  swarm.replies.erase(kCommands);
  swarm.fail(kCommands, SuperTabFailure("CONFLICT", "Taken.", 409));
  swarm.answer(kCommands, json::object{{"result", {{"messageId", "m9"}}}});
  sendText("two").ignore();
  loop.runUntilIdle();
  rows = sender().outgoing("c1");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].state, State::refused);
  auto retried = sender().retryOutgoing(rows[0]);
  loop.runUntilIdle();
  ASSERT_TRUE(retried.value());
  ASSERT_EQ(posts().size(), 3u);
  EXPECT_EQ(postedId(1), postedId(2));
  EXPECT_EQ(posts()[1]->body->at("command"), posts()[2]->body->at("command"));
  EXPECT_EQ(states(), std::vector<State>{State::confirmed});
}

TEST_F(SenderTest, QueuedAndPendingSendsSurviveARestart) {
  startWithThreeQueued();
  controller->dispose();
  auto flushed = controller->flush();
  loop.runUntilIdle();
  ASSERT_TRUE(flushed.isComplete());
  json::object doc = json::parse(writes.back()).as_object();
  controller.reset();
  swarm = ScriptedSwarm();
  start(doc);
  EXPECT_EQ(sender().operationError(), "Check the pending action before sending it again.");
  auto rows = sender().outgoing("c1");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].state, State::unconfirmed);
  EXPECT_EQ(rows[0].text, "one");
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(rows[i].state, State::refused);
    EXPECT_EQ(rows[i].error, std::nullopt);
  }
  EXPECT_EQ(rows[1].text, "two");
  EXPECT_EQ(rows[2].text, "three");
  // The restored command posts under its own operation id.
  swarm.answer(kCommands, json::object{});
  std::string op = *sender().pendingOperationId();
  sender().retry().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(postedId(0), op);
}

TEST_F(SenderTest, AMentionedAgentThatLeftStopsTheSend) {
  start();
  sender().setDraft("c1", "@Scout look");
  sender().mention("c1", "a1", "@Scout");
  auto sent = sender().send();
  loop.runUntilIdle();
  EXPECT_FALSE(sent.value());
  EXPECT_EQ(sender().operationError(),
            "A mentioned agent is no longer in this conversation. Remove its mention or choose another agent.");
  EXPECT_EQ(sender().draft("c1"), "@Scout look");
  EXPECT_TRUE(posts().empty());
}

TEST_F(SenderTest, MentionsOfPeopleAndAgentsBecomeRecipients) {
  swarm.answer(kSenderParts, partsDocument("t1", {"lead"}, "c0", 10, {{"p1", "owner"}, {"p2", "collaborator"}}));
  json::object parts = partsDocument("t1", {}, "c0", 10, {{"p1", "owner"}, {"p2", "collaborator"}});
  parts["groups"] = json::array{groupPart("c1", 1, {{"agentIds", json::array{"a1"}}})};
  swarm = ScriptedSwarm();
  swarm.answer(kSenderParts, parts);
  swarm.answer(kSenderChanges, json::object{{"cursor", "c1"}});
  swarm.answer(kCommands, json::object{});
  open();
  controller->start();
  loop.runUntilIdle();
  controller->editLocalState().selectedId = "c1";
  sender().setDraft("c1", "@Scout and @Bea, see");
  sender().mention("c1", "a1", "@Scout");
  sender().mention("c1", "p2", "@Bea");
  sender().mention("c1", "p3", "@Cy");  // not in the draft: not recorded
  sender().send().ignore();
  loop.runUntilIdle();
  ASSERT_EQ(posts().size(), 1u);
  const json::object& command = posts()[0]->body->at("command").as_object();
  EXPECT_EQ(command.at("recipientIds"), json::parse(R"(["a1"])"));
  EXPECT_EQ(command.at("mentions"), json::parse(R"(["p2"])"));
  EXPECT_TRUE(command.at("replyTo").is_null());
}

TEST_F(SenderTest, RevokedAccessDropsEverythingButKeepsTheOldDocument) {
  start();
  gateCommands();
  auto a = sendText("one");
  auto b = sendText("two");
  loop.runUntilIdle();
  controller->revokeAccess(true);
  loop.runUntilIdle();
  ASSERT_TRUE(b.isComplete());
  EXPECT_FALSE(b.value());
  EXPECT_TRUE(controller->takenAway());
  EXPECT_EQ(controller->errorText(), "The account changed. Open this Swarm again.");
  EXPECT_TRUE(sender().outgoing("c1").empty());
  EXPECT_FALSE(sender().command({{"type", "tab.rename"}, {"name", "A"}}).value());
  auto flushed = controller->flush();
  loop.runUntilIdle();
  json::object doc = json::parse(writes.back()).as_object();
  EXPECT_TRUE(doc.contains("pending"));
  EXPECT_EQ(doc.at("refused").at("c1").as_array().size(), 1u);
}

TEST_F(SenderTest, AFailedSaveBeforeThePostKeepsTheCommandUnposted) {
  start();
  swarm.answer(kCommands, json::object{});
  failWrites = true;
  auto result = sender().command({{"type", "tab.rename"}, {"name", "A"}});
  loop.runUntilIdle();
  EXPECT_FALSE(result.value());
  EXPECT_TRUE(posts().empty());
  EXPECT_TRUE(sender().pendingCommand());
  EXPECT_EQ(sender().operationError(), "The action is not confirmed. Retry to check it.");
}

}  // namespace
}  // namespace corvane
