#include "app/measurement/product_connections.h"

namespace corvane {

namespace {
constexpr size_t kOpenAttemptLimit = 64;
}  // namespace

ProductConnections::ProductConnections(ProductMeasurement& measurement) : m_(measurement) {
  listener_ = m_.addListener([this] { choiceChanged(); });
}

ProductConnections::~ProductConnections() { m_.removeListener(listener_); }

void ProductConnections::clear() {
  automatic_.clear();
  manual_.clear();
  reasons_.clear();
}

void ProductConnections::choiceChanged() {
  if (!m_.sharing() || m_.sharingGeneration() != generation_) clear();
  generation_ = m_.sharingGeneration();
}

void ProductConnections::status(const std::string& machineId, bool connected, bool connecting,
                                std::optional<std::string> failureMeasure, bool quiet) {
  choiceChanged();
  if (!m_.healthEnabled() || !m_.sharing()) {
    clear();
    return;
  }
  if (manual_.count(machineId)) return;
  if (!connecting) {
    auto attempt = automatic_.find(machineId);
    std::optional<std::string> reason = failureMeasure;
    if (auto r = reasons_.find(machineId); r != reasons_.end()) {
      reason = r->second;
      reasons_.erase(r);
    }
    if (attempt != automatic_.end()) {
      auto finish = std::move(attempt->second);
      automatic_.erase(attempt);
      finish(connected ? ProductOutcome::ok : reason ? ProductOutcome::failed : ProductOutcome::unknown);
      if (!connected && reason) m_.health(*reason);
    }
    return;
  }
  if (quiet) return;
  if (automatic_.count(machineId)) return;
  if (automatic_.size() >= kOpenAttemptLimit) {
    m_.health("observation_overflow");
    return;
  }
  automatic_.emplace(machineId, m_.begin(ProductFlow::connectAuto));
}

ProductMeasurement::Finisher ProductConnections::manual(const std::string& machineId) {
  choiceChanged();
  ProductMeasurement::Finisher idle = [](ProductOutcome) {};
  if (!m_.healthEnabled() || !m_.sharing()) return idle;
  if (manual_.size() >= kOpenAttemptLimit && !manual_.count(machineId)) {
    m_.health("observation_overflow");
    return idle;
  }
  if (auto attempt = automatic_.find(machineId); attempt != automatic_.end()) {
    auto finish = std::move(attempt->second);
    automatic_.erase(attempt);
    finish(ProductOutcome::cancelled);
  }
  reasons_.erase(machineId);
  auto token = std::make_shared<int>(0);
  manual_[machineId] = token;
  auto flow = m_.begin(ProductFlow::connectUser);
  auto done = std::make_shared<bool>(false);
  return [this, machineId, token, flow, done](ProductOutcome outcome) {
    if (*done) return;
    *done = true;
    std::optional<std::string> reason;
    if (auto it = manual_.find(machineId); it != manual_.end() && it->second == token) {
      manual_.erase(it);
      if (auto r = reasons_.find(machineId); r != reasons_.end()) {
        reason = r->second;
        reasons_.erase(r);
      }
      if (outcome == ProductOutcome::failed && reason) m_.health(*reason);
    }
    flow(outcome);
  };
}

void ProductConnections::refused(const std::string& machineId, const std::string& measure) {
  if (!automatic_.count(machineId) && !manual_.count(machineId)) return;
  reasons_.emplace(machineId, measure);  // the first reason wins
}

}  // namespace corvane
