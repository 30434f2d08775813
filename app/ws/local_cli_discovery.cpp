#include "app/ws/local_cli_discovery.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "app/http/tcp_http_transport.h"
#include "app/http/url.h"
#include "app/platform/ascii_text.h"
#include "app/logging/app_log.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace json = boost::json;

namespace {

bool hasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 32 || c == 127; });
}

LocalCliProbe answer(LocalCliProbeState state, std::string detail, std::optional<int64_t> pid = std::nullopt,
                     std::optional<std::string> version = std::nullopt) {
  LocalCliProbe p;
  p.state = state;
  p.detail = std::move(detail);
  p.pid = pid;
  p.version = std::move(version);
  return p;
}

// Windows home rules: USERPROFILE, HOMEDRIVE+HOMEPATH, HOME; empty is unset.
std::optional<std::string> windowsHome(const Environment& env) {
  auto get = [&](const char* n) -> std::optional<std::string> {
    auto v = env.get(n);
    if (!v || v->empty()) return std::nullopt;
    return v;
  };
  if (auto p = get("USERPROFILE")) return p;
  auto drive = get("HOMEDRIVE");
  auto path = get("HOMEPATH");
  if (drive && path) return *drive + *path;
  return get("HOME");
}

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Normalises an absolute Windows folder: slashes to backslashes, "." and
// ".." resolved, trailing backslashes dropped (a drive root keeps its own).
std::optional<std::string> normaliseWindowsFolder(std::string path) {
  for (auto& c : path) {
    if (c == '/') c = '\\';
  }
  std::string root;
  std::string rest;
  if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\') {
    root = path.substr(0, 3);
    rest = path.substr(3);
  } else if (path.rfind("\\\\", 0) == 0) {
    root = "\\\\";
    rest = path.substr(2);
  } else {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\\', start);
    std::string seg = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      if (seg.find_first_of("<>:\"|?*") != std::string::npos) return std::nullopt;
      parts.push_back(seg);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  while (out.size() > 1 && out.back() == '\\' && !(out.size() == 3 && out[1] == ':')) out.pop_back();
  return out;
}

std::optional<std::string> normalisePosixFolder(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    std::string seg = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string out;
  for (auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string lastSegment(const std::string& folder, char sep) {
  size_t end = folder.size();
  while (end > 0) {
    size_t slash = folder.rfind(sep, end - 1);
    size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) {
      std::string seg = folder.substr(begin, end - begin);
      if (!(seg.size() == 2 && seg[1] == ':')) return seg;
    }
    if (slash == std::string::npos) break;
    end = slash;
  }
  return folder;
}

}  // namespace

const char* toString(LocalCliProbeState s) {
  switch (s) {
    case LocalCliProbeState::down: return "down";
    case LocalCliProbeState::notReady: return "notReady";
    case LocalCliProbeState::ready: return "ready";
  }
  return "?";
}

std::string LocalCliProbe::toString() const {
  std::string out = std::string("LocalCliProbe(") + corvane::toString(state);
  if (detail) out += ": " + *detail;
  return out + ")";
}

std::map<std::string, AgentProject> localAgentProjects(const json::value& sessions, const Environment& env) {
  std::map<std::string, AgentProject> out;
  if (!sessions.is_array()) return out;
  auto home = windowsHome(env);
  for (const auto& item : sessions.get_array()) {
    if (!item.is_object()) continue;
    const auto& o = item.get_object();
    auto* id = o.if_contains("id");
    auto* cwdValue = o.if_contains("cwd");
    if (!id || !id->is_string() || id->get_string().empty() || !cwdValue || !cwdValue->is_string()) continue;
    std::string cwd(cwdValue->get_string());
    if (cwd.empty() || cwd.size() > 4096 || hasControl(cwd)) continue;
    if (cwd == "~" || cwd.rfind("~/", 0) == 0 || cwd.rfind("~\\", 0) == 0) {
      if (!home) continue;
      cwd = *home + cwd.substr(1);
    }
    std::optional<std::string> folder;
    char sep = '\\';
    bool windowsForm = (cwd.size() >= 3 && isDriveLetter(cwd[0]) && cwd[1] == ':' && (cwd[2] == '\\' || cwd[2] == '/')) ||
                       cwd.rfind("\\\\", 0) == 0;
    if (windowsForm) {
      folder = normaliseWindowsFolder(cwd);
    } else if (cwd[0] == '/') {
      folder = normalisePosixFolder(cwd);
      sep = '/';
    }
    if (!folder) continue;
    json::object candidate;
    candidate["name"] = lastSegment(*folder, sep);
    candidate["cwd"] = *folder;
    if (auto project = AgentProject::fromJson(candidate)) out[std::string(id->get_string())] = *project;
  }
  return out;
}

bool inSpawnSlot(WallTime t, int second, int window) {
  auto secs = std::chrono::duration_cast<seconds>(t.time_since_epoch()).count();
  int s = static_cast<int>(((secs % 60) + 60) % 60);
  return s >= second - window / 2 && s < second + window / 2;
}

Future<void> runCorvaneStart(CliToolRunner& runner) {
  std::vector<std::string> args;
  args.emplace_back("start");
  auto running = runner.run(args);
  ProcessResult r = co_await running;
  if (r.exitCode == 0) co_return;
  std::string message(trimAscii(r.stderrText));
  if (message.empty()) message = trimAscii(r.stdoutText);
  throw ProcessFailure("corvane", args, message, r.exitCode);
}

LocalCliDiscovery::LocalCliDiscovery(LocalCliDiscoveryDeps deps) : deps_(std::move(deps)) {
  if (!deps_.http) deps_.http = std::make_shared<TcpHttpTransport>();
  HttpClientOptions o{400ms, 400ms, 400ms};
  plainClient_ = std::make_shared<HttpClient>(deps_.http, o);
}

std::shared_ptr<HttpClient> LocalCliDiscovery::pipeClient() {
  if (!pipeClient_) {
    HttpClientOptions o{400ms, 400ms, 400ms};
    pipeClient_ = std::make_shared<HttpClient>(
        std::make_shared<LocalDaemonHttpAdapter>(deps_.transport, kLocalDaemonBase, deps_.http), o);
  }
  return pipeClient_;
}

Future<std::optional<std::string>> LocalCliDiscovery::computerId() {
  if (!deps_.identity) return Future<std::optional<std::string>>::ready(std::nullopt);
  return deps_.identity->computerId();
}

Future<LocalCliProbe> LocalCliDiscovery::probe(std::optional<std::string> expectedComputerId) {
  auto self = shared_from_this();
  auto id = co_await computerId();
  if (!id) co_return answer(LocalCliProbeState::down, "this computer has no Corvane identity yet");
  if (expectedComputerId && *expectedComputerId != *id) co_return answer(LocalCliProbeState::down, "computer id mismatch");
  std::string base = kLocalDaemonBase;
  std::shared_ptr<HttpClient> client;
  if (deps_.transport && deps_.transport->trustedPipe()) {
    client = pipeClient();
  } else {
    if (deps_.transport) {
      auto adjusted = deps_.transport->refreshTcpBase(base);
      if (!adjusted) co_return answer(LocalCliProbeState::down, "the daemon has not recorded its port yet");
      base = *adjusted;
    }
    client = plainClient_;
  }
  auto status = probeStatus(base + "/api/status", *id, client);
  co_return co_await status;
}

Future<LocalCliProbe> LocalCliDiscovery::probeStatus(std::string url, std::string id, std::shared_ptr<HttpClient> client) {
  HttpRequest request;
  request.url = url;
  HttpResponse response;
  std::optional<LocalCliProbe> failed;
  try {
    auto sending = client->send(request);
    response = co_await sending;
  } catch (const HttpFailure& f) {
    switch (f.kind()) {
      case HttpFailureKind::connectTimeout:
      case HttpFailureKind::connectionError: failed = answer(LocalCliProbeState::down, "connection refused"); break;
      case HttpFailureKind::sendTimeout:
      case HttpFailureKind::receiveTimeout: failed = answer(LocalCliProbeState::notReady, "timed out answering"); break;
      case HttpFailureKind::badResponse:
        failed = answer(LocalCliProbeState::notReady,
                        "http " + (f.response() ? std::to_string(f.response()->status) : std::string("?")) +
                            " from the control port");
        break;
      default:
        failed = answer(LocalCliProbeState::notReady, *f.what() ? f.what() : "unexpected answer");
        break;
    }
  } catch (const std::exception& e) {
    failed = answer(LocalCliProbeState::notReady, std::string("unexpected answer: ") + e.what());
  }
  if (failed) co_return *failed;
  if (trimAscii(response.body).empty()) co_return answer(LocalCliProbeState::notReady, "not a corvane status");
  boost::system::error_code ec;
  json::value doc = json::parse(response.body, ec);
  if (ec || !doc.is_object()) co_return answer(LocalCliProbeState::notReady, "unexpected answer");
  const auto& o = doc.get_object();
  std::optional<int64_t> pid;
  std::optional<std::string> version;
  if (auto* p = o.if_contains("pid"); p && p->is_int64()) pid = p->get_int64();
  if (auto* v = o.if_contains("version"); v && v->is_string()) version = std::string(v->get_string());
  std::optional<std::string> reported;
  if (auto* c = o.if_contains("computerId"); c && c->is_string()) reported = std::string(c->get_string());
  if (normalizeComputerId(reported) != id) {
    co_return answer(LocalCliProbeState::notReady, "a daemon for a different computer", pid, version);
  }
  auto* localWs = o.if_contains("localWs");
  if (!localWs || !localWs->is_object()) co_return answer(LocalCliProbeState::notReady, "not a corvane status", pid, version);
  const auto& ws = localWs->get_object();
  auto* path = ws.if_contains("path");
  auto intIs = [&](const char* key, int64_t want) {
    auto* v = ws.if_contains(key);
    return v && v->is_int64() && v->get_int64() == want;
  };
  auto* e2ee = ws.if_contains("e2ee");
  if (!path || !path->is_string() || path->get_string().empty() || path->get_string()[0] != '/' ||
      !intIs("protocolVersion", 1) || !intIs("terminalProtocolVersion", 3) || !e2ee || !e2ee->is_bool() ||
      e2ee->get_bool()) {
    co_return answer(LocalCliProbeState::notReady, "protocol mismatch", pid, version);
  }
  Url base = Url::parse(url);
  LocalCliEndpoint ep;
  ep.computerId = id;
  ep.wsUri = std::string(base.scheme == "https" ? "wss" : "ws") + "://" + base.host + ":" + std::to_string(base.port) +
             std::string(path->get_string());
  ep.protocolVersion = 1;
  if (auto* m = o.if_contains("machineId"); m && m->is_string() && !m->get_string().empty()) {
    ep.machineId = std::string(m->get_string());
  }
  auto* connected = o.if_contains("connected");
  ep.connected = !(connected && connected->is_bool() && !connected->get_bool());
  if (auto* s = o.if_contains("signedIn"); s && s->is_bool()) ep.signedIn = s->get_bool();
  static const json::value kNone;
  auto* sessions = o.if_contains("sessions");
  ep.projects = localAgentProjects(sessions ? *sessions : kNone,
                                   deps_.identity ? static_cast<const Environment&>(deps_.identity->environment())
                                                  : Environment::process());
  auto* discoveryReady = o.if_contains("discoveryReady");
  ep.discovering = discoveryReady && discoveryReady->is_bool() && !discoveryReady->get_bool();
  LocalCliProbe ready;
  ready.state = LocalCliProbeState::ready;
  ready.endpoint = std::move(ep);
  ready.pid = pid;
  ready.version = version;
  co_return ready;
}

Future<std::optional<LocalCliEndpoint>> LocalCliDiscovery::discover(std::optional<std::string> expectedComputerId) {
  auto self = shared_from_this();
  auto probing = probe(std::move(expectedComputerId));
  auto p = co_await probing;
  co_return p.endpoint;
}

Future<bool> LocalCliDiscovery::trySpawn() {
  auto self = shared_from_this();
  if (!deps_.spawn) co_return false;
  bool ok = true;
  try {
    co_await deps_.spawn();
  } catch (...) {
    ok = false;
  }
  co_return ok;
}

Future<LocalCliProbe> LocalCliDiscovery::ensureRunning() {
  auto self = shared_from_this();
  Loop& loop = Loop::current();
  auto p = co_await probe();
  if (p.state == LocalCliProbeState::ready) co_return p;
  if (p.state == LocalCliProbeState::down) {
    if (deps_.flasherHoldsSerialPort()) co_return p;
    if (!co_await trySpawn()) co_return p;
    MonoTime spawned = loop.now();
    while (p.state == LocalCliProbeState::down && loop.now() - spawned < 15s) {
      co_await delay(500ms);
      p = co_await probe();
    }
    co_return p;
  }
  MonoTime deadline = loop.now() + 45s;
  bool spawnedInPhase = false;
  while (true) {
    if (loop.now() >= deadline) co_return p;
    co_await delay(500ms);
    p = co_await probe();
    if (p.state == LocalCliProbeState::ready) co_return p;
    if (p.state == LocalCliProbeState::notReady) continue;
    if (spawnedInPhase || deps_.flasherHoldsSerialPort()) co_return p;
    if (!co_await trySpawn()) co_return p;
    spawnedInPhase = true;
  }
}

namespace {

struct Supervisor : std::enable_shared_from_this<Supervisor> {
  std::shared_ptr<LocalCliDiscovery> discovery;
  LocalCliDiscoveryDeps* deps = nullptr;
  SupervisionCallbacks cb;
  Duration backoff = 2s;
  MonoTime nextSpawn;
  int downCount = 0;
  bool wasReady = false;
  std::optional<bool> lastConnected;
  bool busy = false;

  void observe(const LocalCliProbe& p) {
    if (p.state != LocalCliProbeState::ready) {
      wasReady = false;
      if (p.state == LocalCliProbeState::notReady) downCount = 0;
      return;
    }
    backoff = 2s;
    downCount = 0;
    const auto& ep = *p.endpoint;
    if (cb.onProjects) cb.onProjects(ep);
    if (!wasReady && cb.onDaemonUp) cb.onDaemonUp(ep);
    wasReady = true;
    if (lastConnected != ep.connected) {
      lastConnected = ep.connected;
      if (cb.onBackendOnline) cb.onBackendOnline(ep.connected);
    }
  }
  void failedSpawn() {
    nextSpawn = Loop::current().now() + backoff;
    backoff = std::min<Duration>(backoff * 2, 30s);
  }
  Future<void> tick(std::function<void(const std::string&)> console, std::function<bool()> flasher,
                    std::function<bool()> uninstalling, std::function<Future<void>()> spawn) {
    auto self = shared_from_this();
    struct Busy {
      bool& b;
      ~Busy() { b = false; }
    } guard{busy};
    Loop& loop = Loop::current();
    if (flasher() || uninstalling()) co_return;
    auto p = co_await discovery->probe();
    observe(p);
    if (p.state != LocalCliProbeState::down) co_return;
    if (++downCount < 2) co_return;
    if (nextSpawn > loop.now()) co_return;
    if (!inSpawnSlot(loop.clock().wallNow(), 15, 10)) co_return;
    if (cb.checkSignedIn) {
      auto check = cb.checkSignedIn();
      auto onSignedOut = cb.onSignedOut;
      check.onComplete([check, onSignedOut, console] {
        if (check.hasError()) {
          if (console) console("LocalCliDiscovery.startSupervising: auth check failed: " + describeException(check.error()));
          return;
        }
        if (!check.value() && onSignedOut) onSignedOut();
      });
    }
    std::exception_ptr spawnError;
    try {
      if (spawn) co_await spawn();
    } catch (...) {
      spawnError = std::current_exception();
    }
    if (spawnError) {
      if (console) console("LocalCliDiscovery.startSupervising: spawn failed: " + describeException(spawnError));
      failedSpawn();
      co_return;
    }
    MonoTime spawned = loop.now();
    while (loop.now() - spawned < 5s) {
      co_await delay(500ms);
      auto again = co_await discovery->probe();
      observe(again);
      if (again.state != LocalCliProbeState::down) co_return;
    }
    failedSpawn();
  }
};

}  // namespace

Timer LocalCliDiscovery::startSupervising(SupervisionCallbacks callbacks) {
  auto sup = std::make_shared<Supervisor>();
  sup->discovery = shared_from_this();
  sup->cb = std::move(callbacks);
  sup->nextSpawn = Loop::current().now();
  auto console = deps_.debugConsole;
  auto flasher = deps_.flasherHoldsSerialPort;
  auto uninstalling = deps_.uninstallMarkerHeld;
  auto spawn = deps_.spawn;
  return Loop::current().startPeriodic(5s, [sup, console, flasher, uninstalling, spawn](int64_t) {
    if (sup->busy) return;
    sup->busy = true;
    sup->tick(console, flasher, uninstalling, spawn);  // an unexpected error surfaces as unhandled
  });
}

}  // namespace corvane
