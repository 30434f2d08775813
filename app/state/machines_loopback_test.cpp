// The machines state over loopback: the account's machines from the fake
// service, every machine reached through the fake daemon, the virtual clock
// for the reconnect back-off.
#include <gtest/gtest.h>

#include <chrono>

#include "app/http/tcp_http_transport.h"
#include "app/state/machines_test_support.h"
#include "tools/fake_daemon/fake_daemon.h"
#include "tools/fake_daemon/fake_machine_requests.h"
#include "tools/fake_service/fake_service.h"

namespace corvane {
namespace {

using namespace machines_test;

constexpr char kLoopbackComputer[] = "0123456789abcdef0123456789abcdef";

// Sends the API client's requests for the daemon's address to the fake
// service instead.
class ToService final : public HttpTransport {
 public:
  explicit ToService(std::string base) : base_(std::move(base)) {}
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    HttpRequest r = request;
    const std::string local = kLocalServiceUrl;
    if (r.url.rfind(local, 0) == 0) r.url = base_ + r.url.substr(local.size());
    return tcp_.fetch(r);
  }
  void close(bool force) override { tcp_.close(force); }

 private:
  std::string base_;
  TcpHttpTransport tcp_;
};

fake::FakeDaemon::Options daemonOptions() {
  fake::FakeDaemon::Options o;
  o.computerId = kLoopbackComputer;
  o.machines = {"m-local", "m-remote"};
  return o;
}

fake::FakeService::Options serviceOptions() {
  fake::FakeService::Options o;
  o.requireBearer = false;
  return o;
}

struct Loopback {
  Loopback() {
    service.setMachines(json::array{listedMachine("m-local", "online", kLoopbackComputer),
                                    listedMachine("m-remote", "online")});
    for (const char* machine : {"m-local", "m-remote"}) {
      requests->setAgents(machine, json::array{json::object{{"id", std::string(machine) + "-agent"}, {"name", "Worker"}}});
    }
    fake::serveMachineRequests(daemon, requests);
    f.daemon->computer = kLoopbackComputer;
    f.daemon->id = kLoopbackComputer;
    f.daemon->endpoint.computerId = kLoopbackComputer;
    f.daemon->endpoint.wsUri = daemon.wsUrl();
    f.daemon->endpoint.machineId = "m-local";
    f.daemon->probeAnswer.endpoint = f.daemon->endpoint;
    f.apiTransport = std::make_shared<ToService>(service.baseUrl());
    f.realPool = [](WsPoolParams p) {
      p.random = [] { return 0.0; };
      return makeWsMachinePool(std::move(p));
    };
  }
  // Runs the loop (real I/O, the virtual clock standing) until `done`.
  bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (f.loop.runUntil(done, std::chrono::milliseconds(5))) return true;
    }
    return done();
  }
  bool online(const std::string& id) {
    MachineStateRef s = f.machines->stateOf(id);
    return s && s->status == ConnectionStatus::connected && s->nodeOnline == std::optional<bool>(true) &&
           s->agentLoadStatus == AgentLoadStatus::loaded && s->agents().size() == 1 &&
           s->agents()[0].id == id + "-agent";
  }
  std::shared_ptr<fake::FakeSession> sessionOf(const std::string& machineId) {
    for (size_t i = daemon.sessionCount(); i-- > 0;) {
      auto s = daemon.session(i);
      if (s && s->machineId() == machineId) return s;
    }
    return nullptr;
  }

  fake::FakeService service{serviceOptions()};
  fake::FakeDaemon daemon{daemonOptions()};
  std::shared_ptr<fake::FakeMachineRequests> requests = std::make_shared<fake::FakeMachineRequests>();
  MachinesFixture f;
};

TEST(MachinesLoopback, BothMachinesComeOnlineAndOneComesBackAfterItsDaemonLinkDrops) {
  Loopback t;
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitFor([&] { return t.f.machines->stateOf("m-remote") && t.online("m-local") && t.online("m-remote"); }));
  EXPECT_TRUE(t.f.state("m-local").isThisComputer);
  EXPECT_FALSE(t.f.state("m-remote").isThisComputer);

  auto remote = t.sessionOf("m-remote");
  ASSERT_NE(remote, nullptr);
  remote->close(1011, "daemon restarting");
  ASSERT_TRUE(t.waitFor([&] { return t.f.state("m-remote").nodeOnline == std::optional<bool>(false); }));
  EXPECT_NE(t.f.state("m-remote").status, ConnectionStatus::connected);
  EXPECT_TRUE(t.online("m-local"));

  // The pool's back-off runs on the virtual clock.
  t.f.loop.advance(2s);
  // Online again with its agents read anew.
  ASSERT_TRUE(t.waitFor([&] {
    return t.daemon.receivedOfType("agents_list").size() >= 3 && t.online("m-remote") &&
           !t.f.state("m-remote").refreshingAgents;
  }));
  EXPECT_TRUE(t.online("m-local"));

  std::optional<Future<void>> closing = t.f.machines->takePoolAndForgetMachines();
  ASSERT_TRUE(closing.has_value());
  ASSERT_TRUE(t.waitFor([&] { return closing->isComplete(); }));
}

}  // namespace
}  // namespace corvane
