// Runs the fake daemon on loopback until standard input closes.
//
//   fake_daemon [--port N] [--data-dir DIR] [--pipe-dir DIR] [--computer-id ID] [--machine ID]...
//               [--account EMAIL] [--signed-out] [--shell-agent NAME]... [--swarm ID:NAME]...
//
// Prints the port on the first line. With --data-dir it writes the record
// and token files there. --account answers the account's API calls for a
// demo account with that e-mail; --signed-out reports the computer signed
// out. It answers the agent requests (an empty agent list to start with);
// each --shell-agent lists an agent of that name (on every machine) whose
// terminal is a live shell on a pseudo-terminal (bash, else sh); closing
// its session (agent_close) marks it stopped. Each --swarm lists a demo
// Swarm of the account (two conversations) behind `super_tabs` requests.
// A test double only: it listens on 127.0.0.1 and connects nowhere.
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/fake_daemon/fake_account_api.h"
#include "tools/fake_daemon/fake_agent_requests.h"
#include "tools/fake_daemon/fake_daemon.h"
#include "tools/fake_daemon/fake_engine_change_requests.h"
#include "tools/fake_daemon/fake_swarm_requests.h"
#include "tools/fake_daemon/fake_terminal_host.h"
#include "tools/fake_program/fake_program_args.h"

int main(int argc, char** argv) {
  corvane::fake::FakeDaemon::Options options;
  std::string dataDir;
  std::string account;
  bool signedOut = false;
  bool machinesGiven = false;
  std::vector<std::string> shellAgents;
  std::vector<std::string> swarms;
  corvane::fake::FakeProgramArgs args(argc, argv,
                                      "usage: fake_daemon [--port N] [--data-dir DIR] [--pipe-dir DIR] "
                                      "[--computer-id ID] [--machine ID]... [--account EMAIL] [--signed-out] "
                                      "[--shell-agent NAME]... [--swarm ID:NAME]...");
  while (args.next()) {
    const std::string& arg = args.flag();
    if (arg == "--data-dir") {
      dataDir = args.value();
    } else if (arg == "--port") {
      options.port = std::stoi(args.value());
    } else if (arg == "--pipe-dir") {
      options.pipeSocketDir = args.value();
    } else if (arg == "--computer-id") {
      options.computerId = args.value();
    } else if (arg == "--machine") {
      if (!machinesGiven) options.machines.clear();
      machinesGiven = true;
      options.machines.push_back(args.value());
    } else if (arg == "--account") {
      account = args.value();
    } else if (arg == "--signed-out") {
      signedOut = true;
    } else if (arg == "--shell-agent") {
      shellAgents.push_back(args.value());
    } else if (arg == "--swarm") {
      swarms.push_back(args.value());
    } else {
      args.refuse();
    }
  }
  corvane::fake::FakeDaemon daemon(options);
  corvane::fake::FakeAgentHost agents(daemon);
  // agent_close: closing a shell's last pane stops its session (after the review's look).
  corvane::fake::FakeEngineChangeHost changes(daemon, agents);
  std::unique_ptr<corvane::fake::FakeTerminalHost> terminals;
  if (!shellAgents.empty()) {
    const bool bash = ::access("/bin/bash", X_OK) == 0;
    std::vector<std::string> shell = bash ? std::vector<std::string>{"/bin/bash", "--norc", "--noprofile", "-i"}
                                          : std::vector<std::string>{"/bin/sh", "-i"};
    // Like a daemon whose terminals a second client may open without taking them.
    boost::json::object features{{"pasteRaw", true}, {"imagePaste", true}, {"pasteFile", true},
                                 {"mediaPreview", false}, {"agentInstructions", false}, {"noTakeover", true}};
    terminals = std::make_unique<corvane::fake::FakeTerminalHost>(
        daemon, corvane::fake::FakeTerminalHostOptions{.command = shell, .features = features});
    std::vector<boost::json::object> listed;
    for (size_t i = 0; i < shellAgents.size(); ++i) {
      listed.push_back({{"id", "shell-" + std::to_string(i + 1)},
                        {"name", shellAgents[i]},
                        {"status", "active"},
                        {"engine", "terminal"},
                        {"sessionId", "shell-session-" + std::to_string(i + 1)},
                        {"createdAt", "2026-01-01T00:00:00.000Z"},
                        {"closeSupported", true},
                        {"terminal", boost::json::object{{"available", true}}}});
    }
    agents.setAgents(std::move(listed));
  }
  if (!dataDir.empty()) daemon.writeRecords(dataDir);
  if (!account.empty()) corvane::fake::serveAccountApi(daemon, {.email = account});
  auto swarmService = std::make_shared<corvane::fake::FakeSwarmService>();
  for (const std::string& swarm : swarms) {
    const auto colon = swarm.find(':');
    if (colon == std::string::npos) args.refuse();
    swarmService->addSwarm(swarm.substr(0, colon), swarm.substr(colon + 1), {"Launch plan", "Bugs"},
                           corvane::fake::FakeAccount{}.id);
  }
  if (!swarms.empty()) daemon.addFrameHandler(corvane::fake::swarmRequestHandler(swarmService));
  if (signedOut) {
    auto status = daemon.defaultStatus();
    status["signedIn"] = false;
    daemon.setStatus(status);
  }
  corvane::fake::servePortUntilInputCloses(daemon.port());
  return 0;
}
