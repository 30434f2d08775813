// The account's API calls as the fake daemon answers them on its endpoint,
// for a demo account: GET /api/machines (the daemon's machines as the
// account's), GET /api/corvane-shares (none), GET /api/devices (this
// computer alone, no phone), GET /api/auth/me, POST /api/pair (no phone
// yet) and POST /api/auth/handoff (a sign-in code for the phone).
//
//   FakeDaemon daemon({.machines = {"machine-local"}});
//   serveAccountApi(daemon, {.email = "demo@corvane.test"});
#pragma once

#include <string>

#include "tools/fake_daemon/fake_daemon.h"

namespace corvane::fake {

struct FakeAccount {
  std::string id = "demo-account";
  std::string email = "demo@corvane.test";
  std::string name = "Demo";
};

void serveAccountApi(FakeDaemon& daemon, FakeAccount account);

// The API's success envelope around `data`.
std::string successEnvelope(json::value data);

}  // namespace corvane::fake
