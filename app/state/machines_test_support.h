// Test doubles of the machines state: a scripted connection pool whose
// connections record every request, a scripted local daemon, an API
// transport with replies per path, and a fixture that bootstraps an
// AppNotifier over them on the fake loop.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/logging/app_log.h"
#include "app/state/agents_state.h"
#include "app/state/machines_state.h"
#include "app/state/state_test_support.h"

namespace corvane::machines_test {

struct SentRequest {
  std::string type;
  json::object payload;
  Duration timeout{};
};

class FakeMachinePool;

class FakeMachineConn final : public MachineConn {
 public:
  FakeMachineConn(FakeMachinePool& pool, std::string machineId, WsTransportKind kind, ConnForOptions options)
      : pool_(&pool), machineId(std::move(machineId)), transportKind(kind), options(std::move(options)) {}

  Future<json::object> request(const std::string& type, json::object payload, Duration timeout) override;
  Future<void> waitUntilReady(Duration timeout) override {
    if (ready) return readyVoid();
    Completer<void> c;
    readyWaiters.push_back(c);
    auto t = std::make_shared<Timer>(Loop::current().startTimer(timeout, [c]() mutable {
      if (!c.isCompleted()) c.fail(WsRequestTimeout("machine_select"));
    }));
    timers.push_back(t);
    return c.future();
  }
  bool isReady() const override { return ready && !closed; }
  bool isClosed() const override { return closed; }
  bool trustedPipeMissing() const override { return pipeMissing; }
  WsTransportKind kind() const override { return transportKind; }
  void wake(const std::string& reason) override { wakes.push_back(reason); }
  Future<void> forceReconnect() override {
    ++forcedReconnects;
    return readyVoid();
  }
  Future<bool> sendTerminalFrame(const std::string& type, json::object payload) override {
    frames.push_back({type, std::move(payload), {}});
    return Future<bool>::ready(true);
  }
  void becomeReady() {
    ready = true;
    auto waiters = std::move(readyWaiters);
    readyWaiters.clear();
    for (auto& w : waiters) {
      if (!w.isCompleted()) w.complete();
    }
  }
  // Takes the oldest held request of `type` off the list.
  std::optional<Completer<json::object>> takeHeld(const std::string& type) {
    for (auto it = held.begin(); it != held.end(); ++it) {
      if (it->first != type || it->second.isCompleted()) continue;
      Completer<json::object> c = it->second;
      held.erase(it);
      return c;
    }
    return std::nullopt;
  }
  // Answers the oldest held request of `type`.
  bool answer(const std::string& type, json::object reply) {
    std::optional<Completer<json::object>> c = takeHeld(type);
    if (c) c->complete(std::move(reply));
    return c.has_value();
  }
  // Fails the oldest held request of `type`.
  bool refuse(const std::string& type, std::exception_ptr failure) {
    std::optional<Completer<json::object>> c = takeHeld(type);
    if (c) c->completeError(std::move(failure));
    return c.has_value();
  }

  // Times out every held request, so nothing is left waiting on this connection.
  void timeOutHeld() {
    auto waiting = std::move(held);
    held.clear();
    for (auto& [type, c] : waiting) {
      if (!c.isCompleted()) c.fail(WsRequestTimeout(type));
    }
  }

  FakeMachinePool* pool_;
  std::string machineId;
  WsTransportKind transportKind;
  ConnForOptions options;
  bool ready = false;
  bool closed = false;
  bool pipeMissing = false;
  int forcedReconnects = 0;
  std::vector<std::string> wakes;
  std::vector<SentRequest> requests;
  std::vector<SentRequest> frames;
  std::vector<Completer<void>> readyWaiters;
  std::vector<std::pair<std::string, Completer<json::object>>> held;
  std::vector<std::shared_ptr<Timer>> timers;
};

// Connections made on demand; the test drives their statuses.
class FakeMachinePool final : public MachinePool {
 public:
  explicit FakeMachinePool(WsPoolParams p) : params(std::move(p)) {}

  std::shared_ptr<MachineConn> connFor(const std::string& machineId, WsTransportKind kind,
                                       ConnForOptions options) override {
    auto it = conns.find(machineId);
    if (it != conns.end() && !it->second->closed && it->second->transportKind == kind &&
        it->second->options.localWsUri == options.localWsUri &&
        it->second->options.fixedReconnectDelay == options.fixedReconnectDelay &&
        it->second->options.trustedLocal == options.trustedLocal) {
      return it->second;
    }
    if (it != conns.end()) it->second->closed = true;
    auto made = std::make_shared<FakeMachineConn>(*this, machineId, kind, std::move(options));
    conns[machineId] = made;
    dialled.push_back(machineId);
    dialTimes.emplace_back(machineId, Loop::current().clock().now());
    return made;
  }
  std::shared_ptr<MachineConn> current(const std::string& machineId) const override {
    auto it = conns.find(machineId);
    return it == conns.end() ? nullptr : it->second;
  }
  Future<void> closeMachine(const std::string& machineId) override {
    closedIds.push_back(machineId);
    if (auto it = conns.find(machineId); it != conns.end()) {
      it->second->closed = true;
      conns.erase(it);
    }
    return readyVoid();
  }
  Future<void> closeAll() override {
    for (auto& [id, c] : conns) c->closed = true;
    conns.clear();
    return readyVoid();
  }

  FakeMachineConn* conn(const std::string& machineId) const {
    auto it = conns.find(machineId);
    return it == conns.end() ? nullptr : it->second.get();
  }
  void status(const std::string& machineId, ConnectionStatus s) {
    if (FakeMachineConn* c = conn(machineId); c && s != ConnectionStatus::connected) c->ready = false;
    params.onStatus(machineId, s);
  }
  // The machine's connection becomes ready and reports connected.
  void connect(const std::string& machineId) {
    if (FakeMachineConn* c = conn(machineId)) c->becomeReady();
    status(machineId, ConnectionStatus::connected);
  }
  int dialCount(const std::string& machineId) const {
    return static_cast<int>(std::count(dialled.begin(), dialled.end(), machineId));
  }

  WsPoolParams params;
  std::map<std::string, std::shared_ptr<FakeMachineConn>> conns;
  // Replies given at once, by request type; other requests wait for answer().
  std::map<std::string, json::object> replies;
  std::vector<std::string> dialled;
  std::vector<std::pair<std::string, MonoTime>> dialTimes;
  std::vector<std::string> closedIds;
};

inline Future<json::object> FakeMachineConn::request(const std::string& type, json::object payload, Duration timeout) {
  requests.push_back({type, payload, timeout});
  if (auto it = pool_->replies.find(type); it != pool_->replies.end()) return Future<json::object>::ready(it->second);
  Completer<json::object> c;
  held.emplace_back(type, c);
  auto t = std::make_shared<Timer>(Loop::current().startTimer(timeout, [c, type]() mutable {
    if (!c.isCompleted()) c.fail(WsRequestTimeout(type));
  }));
  timers.push_back(t);
  return c.future();
}

class FakeLocalDaemon final : public MachineLocalDaemon {
 public:
  FakeLocalDaemon() {
    endpoint.computerId = computer;
    endpoint.wsUri = "ws://127.0.0.1:18473/ws";
    endpoint.machineId = "m-local";
    probeAnswer.state = LocalCliProbeState::ready;
    probeAnswer.endpoint = endpoint;
  }
  Future<std::optional<std::string>> computerId() override { return Future<std::optional<std::string>>::ready(id); }
  Future<LocalCliProbe> probe(std::optional<std::string>) override {
    ++probes;
    return Future<LocalCliProbe>::ready(probeAnswer);
  }
  Future<std::optional<LocalCliEndpoint>> discover(std::optional<std::string>) override {
    if (!discovered) return Future<std::optional<LocalCliEndpoint>>::ready(std::nullopt);
    return Future<std::optional<LocalCliEndpoint>>::ready(endpoint);
  }
  Future<LocalCliProbe> ensureRunning() override {
    ++ensures;
    return Future<LocalCliProbe>::ready(probeAnswer);
  }
  Timer startSupervising(SupervisionCallbacks cb) override {
    ++supervisions;
    callbacks = std::move(cb);
    return Timer();
  }
  std::shared_ptr<LocalDaemonTransport> transport() const override { return nullptr; }

  std::string computer = "0123456789abcdef";
  std::optional<std::string> id = computer;
  LocalCliEndpoint endpoint;
  bool discovered = true;  // discover() finds `endpoint`
  LocalCliProbe probeAnswer;
  SupervisionCallbacks callbacks;
  int probes = 0;
  int ensures = 0;
  int supervisions = 0;
};

// The service's API with replies per path: a queue of (status, body) per
// path, the last one staying; unknown paths answer a success with null.
class MachinesService final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    std::string path = request.url.substr(request.url.find('/', request.url.find("//") + 2));
    if (auto q = path.find('?'); q != std::string::npos) path.resize(q);
    seen.push_back(request.method + " " + path);
    bodies.push_back(request.body);
    times.push_back(Loop::current().clock().now());
    if (path == holdPath) {
      held.emplace_back(path, Completer<HttpResponse>());
      return held.back().second.future();
    }
    return Future<HttpResponse>::ready(replyFor(path));
  }
  HttpResponse replyFor(const std::string& path) {
    auto it = replies.find(path);
    if (it == replies.end() || it->second.empty()) {
      return HttpResponse{200, {{"content-type", "application/json"}}, R"({"success":true,"data":null})"};
    }
    std::pair<int, std::string> reply = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return HttpResponse{reply.first, {{"content-type", "application/json"}}, reply.second};
  }
  // The listing's machines (and no shares).
  void list(json::array machines, bool stale = false) {
    replies["/api/machines"] = {{200, envelope(json::object{{"machines", machines}, {"stale", stale}})}};
    replies["/api/corvane-shares"] = {{200, envelope(json::object{{"machines", json::array()}})}};
  }
  void then(json::array machines, bool stale = false) {
    replies["/api/machines"].push_back({200, envelope(json::object{{"machines", machines}, {"stale", stale}})});
  }
  void fail(int status) {
    replies["/api/machines"] = {{status, R"({"success":false,"error":{"code":"DOWN","message":"Service down"}})"}};
  }
  // The bodies of the requests to `methodAndPath`, in order.
  std::vector<std::string> bodiesOf(const std::string& methodAndPath) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < seen.size(); ++i) {
      if (seen[i] == methodAndPath) out.push_back(bodies[i]);
    }
    return out;
  }
  int count(const std::string& methodAndPath) const {
    return static_cast<int>(std::count(seen.begin(), seen.end(), methodAndPath));
  }
  static std::string envelope(json::value data) {
    return json::serialize(json::object{{"success", true}, {"data", std::move(data)}});
  }
  // Answers the held requests with the replies scripted now.
  void release() {
    holdPath.clear();
    auto waiting = std::move(held);
    held.clear();
    for (auto& [path, c] : waiting) c.complete(replyFor(path));
  }
  // Answers only the oldest held request.
  void releaseFirst() {
    if (held.empty()) return;
    auto [path, c] = held.front();
    held.erase(held.begin());
    c.complete(replyFor(path));
  }
  std::map<std::string, std::deque<std::pair<int, std::string>>> replies;
  std::vector<std::string> seen;
  std::vector<std::string> bodies;  // of the requests in `seen`
  std::vector<MonoTime> times;
  std::string holdPath;  // requests of this path wait for release()
  std::vector<std::pair<std::string, Completer<HttpResponse>>> held;
};

// A session of a pane that records what it was told.
inline MachinePaneSession paneSession(std::string agentId, std::vector<std::string>* told) {
  MachinePaneSession s;
  s.agentId = std::move(agentId);
  s.transportLost = [told](const std::string& text) {
    if (told) told->push_back(text);
  };
  return s;
}

// The pane sessions hook: one session of agent "a1" on `machineId`.
inline std::function<std::vector<MachinePaneSession>(const std::string&)> oneSessionOn(std::string machineId,
                                                                                      std::vector<std::string>* told) {
  return [machineId, told](const std::string& id) {
    std::vector<MachinePaneSession> sessions;
    if (id == machineId) sessions.push_back(paneSession("a1", told));
    return sessions;
  };
}

inline json::object listedMachine(const std::string& id, std::optional<std::string> status = std::nullopt,
                                  std::optional<std::string> computerId = std::nullopt) {
  json::object m{{"machineId", id}, {"authMode", "remote"}};
  if (status) m["status"] = *status;
  if (computerId) m["computerId"] = *computerId;
  return m;
}

// The text of a completed future's failure; "" when it succeeded.
template <class T>
std::string failureOf(const Future<T>& f) {
  try {
    f.value();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Every log line while it is installed, as "<channel>: <message>".
class MachinesLog final : public AppLog {
 public:
  MachinesLog() = default;
  void record(AppLogLevel, std::string_view category, std::string_view message, const std::optional<std::string>&,
              const std::optional<std::string>&) override {
    lines.push_back(std::string(category) + ": " + std::string(message));
  }
  int count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
  std::vector<std::string> lines;
};

// Installs a MachinesLog for its life.
struct LogCapture {
  LogCapture() : log(std::make_shared<MachinesLog>()), previous(setAppLog(log)) {}
  ~LogCapture() { setAppLog(previous); }
  std::shared_ptr<MachinesLog> log;
  std::shared_ptr<AppLog> previous;
};

// An AppNotifier whose machines family is a MachinesState over the doubles.
struct MachinesFixture {
  FakeLoop loop;
  state_test::MemoryStore document;
  ConfigStore configStore{document};
  AuthSession authSession{document, std::make_shared<MemorySecureStore>()};
  PaneLayoutStore paneLayout{document};
  std::shared_ptr<state_test::ScriptedSignIn> signIn = std::make_shared<state_test::ScriptedSignIn>();
  std::shared_ptr<MachinesService> service = std::make_shared<MachinesService>();
  std::shared_ptr<FakeLocalDaemon> daemon = std::make_shared<FakeLocalDaemon>();
  state_test::CallLog log;
  std::vector<EnvironmentReadiness> environment;
  std::vector<bool> installs;
  MachinesHooks hooks;
  bool viewer = false;
  ViewerServices viewerServices;
  bool withDaemon = true;
  // With the agents state over the machines state.
  bool withAgents = false;
  LocalKeyValueStore* userState = nullptr;  // the per-user document, when a test needs one
  AgentsState* agents = nullptr;
  std::shared_ptr<PeerLinkClient> peerLink;
  std::optional<std::string> host = "ada-laptop";
  FakeMachinePool* pool = nullptr;
  // When set, the connections are made by it instead of the fake pool.
  MachinePoolFactory realPool;
  // When set, the API client sends through it instead of `service`.
  std::shared_ptr<HttpTransport> apiTransport;
  MachinesState* machines = nullptr;
  std::shared_ptr<AppNotifier> app;
  // The Swarm client's calls; none: through this computer's daemon.
  SuperTabCall swarmCall;

  AppNotifier& make() {
    MachinesStateDeps m;
    if (withDaemon) m.daemon = daemon;
    m.viewer = viewer;
    m.viewerServices = viewerServices;
    m.hooks = hooks;
    m.peerLink = peerLink;
    m.hostName = [this] { return host; };
    m.makePool = [this](WsPoolParams p) -> std::unique_ptr<MachinePool> {
      if (realPool) return realPool(std::move(p));
      auto made = std::make_unique<FakeMachinePool>(std::move(p));
      pool = made.get();
      return made;
    };
    auto family = std::make_unique<MachinesState>(std::move(m));
    machines = family.get();
    AppNotifierDeps deps;
    deps.signIn = signIn;
    deps.userState = userState;
    deps.swarmCall = swarmCall;
    if (withAgents) {
      auto agentsState = std::make_unique<AgentsState>(*family, AgentsNeighbours{});
      agents = agentsState.get();
      deps.agents = std::move(agentsState);
    }
    deps.machines = std::move(family);
    deps.makeProvisioner = [this] { return std::make_unique<state_test::ScriptedProvisioner>(environment, installs); };
    deps.makeApi = [this](const AppConfig& c) {
      std::shared_ptr<HttpTransport> transport = apiTransport ? apiTransport : service;
      return std::make_unique<ApiClient>(nullptr, c, nullptr, transport, loop.clock());
    };
    deps.openSignInPage = [](const std::string&) { return Future<bool>::ready(true); };
    deps.keptSignInFileExists = [] { return true; };
    deps.cliInstalledBefore = [] { return true; };
    app = std::make_shared<AppNotifier>(authSession, configStore, paneLayout, [] { return true; }, std::move(deps));
    return *app;
  }
  // Bootstraps signed in and runs until nothing is due now.
  AppNotifier& started() {
    make();
    app->bootstrap().ignore();
    loop.runUntilIdle();
    return *app;
  }
  // Every machine's connection becomes ready; agent lists answer at once.
  void connectAll(json::array agents = {}) {
    pool->replies["agents_list"] = json::object{{"agents", std::move(agents)}};
    std::vector<std::string> ids;
    for (const auto& [id, c] : pool->conns) ids.push_back(id);
    for (const std::string& id : ids) pool->connect(id);
    loop.runUntilIdle();
  }
  MachineState& state(const std::string& id) const {
    MachineStateRef s = machines->stateOf(id);
    if (!s) throw std::runtime_error("no machine " + id);
    return *s;
  }
  ~MachinesFixture() {
    if (app) app->dispose();
    app.reset();
  }
};

}  // namespace corvane::machines_test
