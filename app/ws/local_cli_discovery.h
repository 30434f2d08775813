// Finds this computer's local daemon, checks that it belongs to this
// computer and speaks the expected local protocol, starts it when it is
// down and supervises it every 5 s.
//
//   LocalCliDiscovery discovery(deps);
//   LocalCliProbe p = co_await discovery.ensureRunning();
//   Timer supervision = discovery.startSupervising({...});
//
// Probes go to http://127.0.0.1:18473/api/status: over the trusted pipe
// when the transport has one, else to the port the daemon recorded.
// UI loop only.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/http/http_client.h"
#include "app/platform/environment.h"
#include "app/ws/cli_runner.h"
#include "app/core/agent_project.h"
#include "app/ws/daemon_records.h"
#include "app/ws/local_daemon_transport.h"
#include "ui/foundation/loop.h"

namespace corvane {

inline constexpr const char* kLocalDaemonBase = "http://127.0.0.1:18473";

enum class LocalCliProbeState { down, notReady, ready };
const char* toString(LocalCliProbeState s);

struct LocalCliEndpoint {
  std::string computerId;
  std::string wsUri;
  int64_t protocolVersion = 1;
  std::optional<std::string> machineId;
  bool connected = true;
  std::optional<bool> signedIn;
  std::map<std::string, AgentProject> projects;
  bool discovering = false;
};

struct LocalCliProbe {
  LocalCliProbeState state = LocalCliProbeState::down;
  std::optional<LocalCliEndpoint> endpoint;
  std::optional<std::string> detail;
  std::optional<int64_t> pid;
  std::optional<std::string> version;
  std::string toString() const;
};

// Agent projects from the status document's `sessions`, folders in Windows
// form (and absolute POSIX folders on this platform).
std::map<std::string, AgentProject> localAgentProjects(const boost::json::value& sessions, const Environment& env);

// True when the seconds of `t` lie in [second - window/2, second + window/2).
bool inSpawnSlot(WallTime t, int second = 15, int window = 10);

struct LocalCliDiscoveryDeps {
  std::shared_ptr<LocalMachineIdentity> identity;
  std::shared_ptr<LocalDaemonTransport> transport;
  // Starts the daemon (runCorvaneStart over the tool runner).
  std::function<Future<void>()> spawn;
  // The plain HTTP transport of the probes (TCP when empty).
  std::shared_ptr<HttpTransport> http;
  std::function<bool()> flasherHoldsSerialPort = [] { return false; };
  std::function<bool()> uninstallMarkerHeld = [] { return false; };
  // The rate-limited debug console.
  std::function<void(const std::string&)> debugConsole;
};

struct SupervisionCallbacks {
  std::function<void(bool connected)> onBackendOnline;
  std::function<void(const LocalCliEndpoint&)> onDaemonUp;
  std::function<void()> onSignedOut;
  std::function<void(const LocalCliEndpoint&)> onProjects;
  std::function<Future<bool>()> checkSignedIn;
};

class LocalCliDiscovery : public std::enable_shared_from_this<LocalCliDiscovery> {
 public:
  explicit LocalCliDiscovery(LocalCliDiscoveryDeps deps);

  Future<std::optional<std::string>> computerId();
  Future<LocalCliProbe> probe(std::optional<std::string> expectedComputerId = std::nullopt);
  Future<std::optional<LocalCliEndpoint>> discover(std::optional<std::string> expectedComputerId = std::nullopt);
  Future<LocalCliProbe> ensureRunning();
  // Ticks every 5 s until the returned timer is cancelled.
  Timer startSupervising(SupervisionCallbacks callbacks);

  const std::shared_ptr<LocalDaemonTransport>& transport() const { return deps_.transport; }

 private:
  Future<LocalCliProbe> probeStatus(std::string url, std::string computerId, std::shared_ptr<HttpClient> client);
  Future<bool> trySpawn();
  std::shared_ptr<HttpClient> pipeClient();

  LocalCliDiscoveryDeps deps_;
  std::shared_ptr<HttpClient> plainClient_;
  std::shared_ptr<HttpClient> pipeClient_;
};

}  // namespace corvane
