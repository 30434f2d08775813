// The machines state's view of this computer's daemon: its computer id,
// probes, discovery, start and supervision (LocalCliDiscovery behind an
// interface, so tests can script the daemon's answers).
//
//   auto daemon = std::make_shared<DiscoveryLocalDaemon>(discovery);
//   LocalCliProbe p = co_await daemon->ensureRunning();
//
// UI loop only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/ws/local_cli_discovery.h"

namespace corvane {

class MachineLocalDaemon {
 public:
  virtual ~MachineLocalDaemon() = default;
  // This computer's normalised id, if known.
  virtual Future<std::optional<std::string>> computerId() = 0;
  virtual Future<LocalCliProbe> probe(std::optional<std::string> expectedComputerId) = 0;
  virtual Future<std::optional<LocalCliEndpoint>> discover(std::optional<std::string> expectedComputerId) = 0;
  // Probes, and starts the daemon when it is down.
  virtual Future<LocalCliProbe> ensureRunning() = 0;
  // Probes every 5 s until the timer is cancelled.
  virtual Timer startSupervising(SupervisionCallbacks callbacks) = 0;
  virtual std::shared_ptr<LocalDaemonTransport> transport() const = 0;
};

class DiscoveryLocalDaemon final : public MachineLocalDaemon {
 public:
  explicit DiscoveryLocalDaemon(std::shared_ptr<LocalCliDiscovery> discovery) : d_(std::move(discovery)) {}
  Future<std::optional<std::string>> computerId() override { return d_->computerId(); }
  Future<LocalCliProbe> probe(std::optional<std::string> expected) override { return d_->probe(std::move(expected)); }
  Future<std::optional<LocalCliEndpoint>> discover(std::optional<std::string> expected) override {
    return d_->discover(std::move(expected));
  }
  Future<LocalCliProbe> ensureRunning() override { return d_->ensureRunning(); }
  Timer startSupervising(SupervisionCallbacks callbacks) override { return d_->startSupervising(std::move(callbacks)); }
  std::shared_ptr<LocalDaemonTransport> transport() const override { return d_->transport(); }

 private:
  std::shared_ptr<LocalCliDiscovery> d_;
};

}  // namespace corvane
