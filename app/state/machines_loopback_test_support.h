// The machines state over loopback: the account's machines from the fake
// service and every machine reached through the fake daemon.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/http/tcp_http_transport.h"
#include "app/state/machines_test_support.h"
#include "tools/fake_daemon/fake_daemon.h"
#include "tools/fake_service/fake_service.h"

namespace corvane::machines_test {

inline constexpr char kLoopbackComputer[] = "0123456789abcdef0123456789abcdef";

// Sends the API client's requests for the daemon's address to the fake
// service instead.
class ToFakeService final : public HttpTransport {
 public:
  explicit ToFakeService(std::string base) : base_(std::move(base)) {}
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

inline fake::FakeDaemon::Options loopbackDaemonOptions(std::vector<std::string> machines) {
  fake::FakeDaemon::Options o;
  o.computerId = kLoopbackComputer;
  o.machines = std::move(machines);
  return o;
}

inline fake::FakeService::Options loopbackServiceOptions() {
  fake::FakeService::Options o;
  o.requireBearer = false;
  return o;
}

// The fixture's local daemon is the fake daemon on loopback (machine
// `localMachine`), its API calls go to `service` and its pool is the
// application's.
inline void useLoopback(MachinesFixture& f, fake::FakeDaemon& daemon, fake::FakeService& service,
                        const std::string& localMachine) {
  f.daemon->computer = kLoopbackComputer;
  f.daemon->id = kLoopbackComputer;
  f.daemon->endpoint.computerId = kLoopbackComputer;
  f.daemon->endpoint.wsUri = daemon.wsUrl();
  f.daemon->endpoint.machineId = localMachine;
  f.daemon->probeAnswer.endpoint = f.daemon->endpoint;
  f.apiTransport = std::make_shared<ToFakeService>(service.baseUrl());
  f.realPool = [](WsPoolParams p) {
    p.random = [] { return 0.0; };
    return makeWsMachinePool(std::move(p));
  };
}

// Runs the loop (real I/O, the virtual clock standing) until `done`.
inline bool runLoopbackUntil(MachinesFixture& f, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (f.loop.runUntil(done, std::chrono::milliseconds(5))) return true;
  }
  return done();
}

}  // namespace corvane::machines_test
