#include <gtest/gtest.h>

#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

struct RemoteReads {
  RemoteReads() {
    f.service->list({listedMachine("m-local", "online", "0123456789abcdef"), listedMachine("m1")});
    f.started();
    f.connectAll();
  }
  FakeMachineConn& conn(const std::string& id) { return *f.pool->conn(id); }
  // Fails the oldest held request of `type` with the daemon's refusal `code`.
  void refuse(const std::string& id, const std::string& type, const std::string& code, json::object payload = {}) {
    for (auto& [t, c] : conn(id).held) {
      if (t == type && !c.isCompleted()) {
        c.fail(WsRequestFailure(type + "_result", code, std::nullopt, std::move(payload)));
        break;
      }
    }
    f.loop.runUntilIdle();
  }
  MachinesFixture f;
};

TEST(MachineRemoteReads, FolderListingsAnswerTheRefusalCode) {
  RemoteReads t;
  auto listing = t.f.machines->listRemoteFolder("m1");
  t.f.loop.runUntilIdle();
  ASSERT_FALSE(t.conn("m1").requests.empty());
  EXPECT_EQ(t.conn("m1").requests.back().type, "fs_list_dir");
  EXPECT_TRUE(t.conn("m1").requests.back().payload.empty());
  EXPECT_EQ(t.conn("m1").requests.back().timeout, 10s);
  t.refuse("m1", "fs_list_dir", "EACCES", {{"detail", "no"}});
  ASSERT_TRUE(listing.isComplete());
  EXPECT_EQ(listing.value(), (json::object{{"error", "EACCES"}}));
  auto unanswered = t.f.machines->listRemoteFolder("m1", std::string("/tmp"));
  t.f.loop.advance(10s);
  ASSERT_TRUE(unanswered.isComplete());
  EXPECT_EQ(unanswered.value(), (json::object{{"error", "UNREACHABLE"}}));
}

TEST(MachineRemoteReads, MediaRefusalsBecomeSentences) {
  struct Case {
    const char* code;
    const char* text;
  };
  const Case cases[] = {
      {"MEDIA_TOO_LARGE",
       "Remote previews support files up to 512 MB. Use a smaller export or transfer this file separately."},
      {"NOT_FOUND", "This file is no longer available on the remote machine. It may have moved or been deleted."},
      {"AGENT_NOT_FOUND", "This corvane is no longer available. Reconnect and try again."},
      {"FILE_TOO_LARGE", "Update the Corvane CLI on this remote machine to open media previews."},
      {"OTHER", "The remote machine could not read this file. Check that it is accessible and try again."},
  };
  for (const Case& c : cases) {
    RemoteReads t;
    t.f.state("m1").mediaPreview = true;
    auto reading = t.f.machines->readRemoteMediaChunk("m1", "a1", "/tmp/x.png", 0);
    t.f.loop.runUntilIdle();
    t.refuse("m1", "agent_read_file", c.code);
    ASSERT_TRUE(reading.isComplete()) << c.code;
    EXPECT_EQ(failureOf(reading), c.text) << c.code;
  }
  RemoteReads t;
  const size_t sent = t.conn("m1").requests.size();
  auto old = t.f.machines->readRemoteMediaChunk("m1", "a1", "/tmp/x.png", 0);
  t.f.loop.runUntilIdle();
  EXPECT_EQ(failureOf(old), "Update the Corvane CLI on this remote machine to open image and video previews.");
  EXPECT_EQ(t.conn("m1").requests.size(), sent);
}

TEST(MachineRemoteReads, AskingAMachineThatIsNotReadableSendsNothing) {
  RemoteReads t;
  t.f.pool->status("m1", ConnectionStatus::reconnecting);
  const size_t sent = t.conn("m1").requests.size();
  auto asking = t.f.machines->askMachine("m1", "git_status", {});
  t.f.loop.runUntilIdle();
  ASSERT_TRUE(asking.isComplete());
  try {
    asking.value();
    ADD_FAILURE() << "no failure";
  } catch (const WsRequestFailure& f) {
    EXPECT_EQ(f.error(), "OFFLINE");
    EXPECT_EQ(f.type(), "git_status");
  }
  EXPECT_EQ(t.conn("m1").requests.size(), sent);
}

TEST(MachineRemoteReads, SharingRequestsAndAddingASharedMachine) {
  RemoteReads t;
  t.f.machines->enableMachineGuests("m1").ignore();
  t.f.loop.runUntilIdle();
  EXPECT_EQ(t.conn("m1").requests.back().timeout, 660s);
  EXPECT_EQ(t.conn("m1").requests.back().payload, (json::object{{"action", "enable_guests"}}));

  struct Case {
    const char* name;
    std::optional<json::object> refusal;  // none: the request times out
    std::string answer;
  };
  const Case cases[] = {
      {"a code without a message", json::object{}, "Could not add it: NOPE."},
      {"a message", json::object{{"message", "Ask Grace to share it again."}}, "Ask Grace to share it again."},
      {"no answer", std::nullopt, "Could not add it: WS request timed out: shared_machines"},
  };
  for (const Case& c : cases) {
    RemoteReads r;
    auto adding = r.f.machines->addSharedMachine("m-shared");
    r.f.loop.runUntilIdle();
    ASSERT_EQ(r.conn("m-local").requests.back().payload,
              (json::object{{"action", "add"}, {"machineId", "m-shared"}}))
        << c.name;
    if (c.refusal) {
      r.refuse("m-local", "shared_machines", "NOPE", *c.refusal);
    } else {
      r.f.loop.advance(30s);
    }
    ASSERT_TRUE(adding.isComplete()) << c.name;
    EXPECT_EQ(adding.value(), std::optional<std::string>(c.answer)) << c.name;
  }
}

TEST(MachineRemoteReads, GuestFoldersOrNoneOnAnyFailure) {
  enum class Then { answer, refuse, wait };
  struct Case {
    const char* name;
    const char* machine;
    Then then;
    const char* reply;
    std::optional<std::vector<GuestFolder>> folders;
  };
  const Case cases[] = {
      {"answered", "m1", Then::answer, R"({"folders":[{"path":"/srv","write":true},{"path":"x"}]})",
       std::vector<GuestFolder>{{"/srv", true}}},
      {"folders not a list", "m1", Then::answer, R"({"folders":{}})", std::nullopt},
      {"refused", "m1", Then::refuse, "", std::nullopt},
      {"no answer in 15 s", "m1", Then::wait, "", std::nullopt},
      {"no longer listed", "m-gone", Then::wait, "", std::nullopt},
  };
  for (const Case& c : cases) {
    RemoteReads t;
    auto reading = t.f.machines->guestFolders(c.machine);
    t.f.loop.runUntilIdle();
    if (std::string(c.machine) == "m1") {
      ASSERT_FALSE(t.conn("m1").requests.empty()) << c.name;
      EXPECT_EQ(t.conn("m1").requests.back().type, "guest_folders") << c.name;
      EXPECT_TRUE(t.conn("m1").requests.back().payload.empty()) << c.name;
      EXPECT_EQ(t.conn("m1").requests.back().timeout, 15s) << c.name;
    }
    switch (c.then) {
      case Then::answer:
        ASSERT_TRUE(t.conn("m1").answer("guest_folders", json::parse(c.reply).as_object())) << c.name;
        t.f.loop.runUntilIdle();
        break;
      case Then::refuse:
        t.refuse("m1", "guest_folders", "NOT_OWNER");
        break;
      case Then::wait:
        EXPECT_FALSE(reading.isComplete() && std::string(c.machine) == "m1") << c.name;
        t.f.loop.advance(15s);
        break;
    }
    ASSERT_TRUE(reading.isComplete()) << c.name;
    ASSERT_EQ(reading.value().has_value(), c.folders.has_value()) << c.name;
    if (c.folders) {
      EXPECT_EQ(reading.value()->folders, *c.folders) << c.name;
    }
  }
}

TEST(MachineRemoteReads, UsageIsReadFromConnectedOwnMachinesOnly) {
  MachinesFixture idle;
  idle.service->list({listedMachine("m1")});
  idle.started();
  auto nothing = idle.machines->readRemoteUsage();
  idle.loop.runUntilIdle();
  ASSERT_TRUE(nothing.isComplete());
  EXPECT_TRUE(nothing.value().empty());

  const char* reading = R"({"providers":[{"provider":"codex","outcome":"signedOut"}]})";
  struct Case {
    const char* name;
    std::optional<const char*> localReply;  // none: no answer in 10 s
    std::optional<const char*> remoteReply;
    std::vector<std::pair<bool, std::string>> machines;  // (local, name) in table order
  };
  const Case cases[] = {
      {"both read", reading, reading, {{true, "Desk"}, {false, "Studio"}}},
      {"an empty answer gives none", R"({"providers":[]})", reading, {{false, "Studio"}}},
      {"an unanswered machine gives none", reading, std::nullopt, {{true, "Desk"}}},
      {"a refusal gives none", reading, "refuse", {{true, "Desk"}}},
  };
  for (const Case& c : cases) {
    MachinesFixture f;
    json::object studio = listedMachine("m1");
    studio["name"] = "Studio";
    json::object team = listedMachine("m-team");
    team["sessionKind"] = "team";
    json::object shared = listedMachine("m-shared", "running");
    shared["shared"] = true;
    json::object desk = listedMachine("m-local", "online", "0123456789abcdef");
    desk["name"] = "Desk";
    f.service->list({desk, studio, team, listedMachine("m-link"), shared});
    f.started();
    f.connectAll();
    f.machines->onLocalFailure("m-link", 4404, "E2E_DENIED");
    f.loop.runUntilIdle();
    ASSERT_TRUE(f.state("m-team").status == ConnectionStatus::connected) << c.name;
    auto usage = f.machines->readRemoteUsage();
    f.loop.runUntilIdle();
    for (const char* skipped : {"m-team", "m-link", "m-shared"}) {
      FakeMachineConn* conn = f.pool->conn(skipped);
      if (!conn) continue;
      for (const SentRequest& r : conn->requests) EXPECT_NE(r.type, "usage_read") << c.name << " " << skipped;
    }
    for (const auto& [id, reply] : {std::pair{"m-local", c.localReply}, std::pair{"m1", c.remoteReply}}) {
      FakeMachineConn& conn = *f.pool->conn(id);
      ASSERT_FALSE(conn.requests.empty()) << c.name;
      EXPECT_EQ(conn.requests.back().type, "usage_read") << c.name;
      EXPECT_EQ(conn.requests.back().timeout, 10s) << c.name;
      if (reply && std::string(*reply) == "refuse") {
        for (auto& [type, held] : conn.held) {
          if (type == "usage_read") held.fail(WsRequestFailure("usage_read_result", "UNSUPPORTED", std::nullopt, {}));
        }
      } else if (reply) {
        conn.answer("usage_read", json::parse(*reply).as_object());
      }
    }
    f.loop.runUntilIdle();
    EXPECT_EQ(usage.isComplete(), c.localReply && c.remoteReply) << c.name;
    f.loop.advance(10s);
    ASSERT_TRUE(usage.isComplete()) << c.name;
    std::vector<std::pair<bool, std::string>> got;
    for (const MachineUsage& u : usage.value()) {
      got.emplace_back(u.local, u.machineName);
      EXPECT_FALSE(u.readings.empty()) << c.name;
    }
    EXPECT_EQ(got, c.machines) << c.name;
  }
}

}  // namespace
}  // namespace corvane
