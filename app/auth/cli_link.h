// Machine linking and remote passwords through the command-line tool.
// Secrets go to the tool on its standard input, never on its command line.
//
//   CliLink link(runner);
//   auto r = co_await link.connect(machineId, password, "Studio", onStage);
//   if (r.error) show(*r.error);
//
// Keeps no state between calls; each call runs its own tool process.
#pragma once

#include "app/auth/peer_link_client.h"
#include "app/core/corvane_cli_runner.h"

namespace corvane {

class CliLink final : public PeerLinkClient {
 public:
  // `runner` must outlive every call.
  explicit CliLink(const CorvaneCliRunner& runner) : runner_(runner) {}

  // Errors other than the tool's own failures, and answer keys of the wrong
  // type (CliAnswerTypeError), are raised; everything else is `error`.
  Future<CliLinkConnectResult> connect(std::string machineId, std::string password,
                                       std::optional<std::string> displayName = std::nullopt,
                                       std::function<void(const std::string& stage)> onStage = nullptr) override;
  Future<RemotePasswordStatus> remotePasswordStatus() override;
  Future<RemotePasswordSetResult> setRemotePassword(std::string password) override;
  Future<std::optional<std::string>> clearRemotePassword() override;

 private:
  const CorvaneCliRunner& runner_;
};

// The user text for a linking error code of the relay. `label` is the
// machine's display name (or id); `retryAt` the time a rate limit ends.
std::string humanizeLinkError(const std::string& code, const std::string& label,
                              std::optional<WallTime> retryAt = std::nullopt,
                              WallTime now = std::chrono::system_clock::now());

}  // namespace corvane
