// The signed-in account's experimental feature switches, mirrored from the
// service: read on binding, polled while the window is seen, changed one at
// a time, and told to listeners only when something visible changed.
//
//   ExperimentalFeaturesStore features(300s, &visible);
//   features.bind(accountId, &transport);          // reads at once
//   if (features.enabled(ExperimentalFeature::shareButton)) ...
//   co_await features.set(ExperimentalFeature::agentMessages, true);
//
// Choices change only when a reply of the service is applied. Loop thread only.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json.hpp>

#include "ui/foundation/change_notifier.h"
#include "ui/foundation/controller.h"

namespace corvane {

enum class ExperimentalFeature {
  focusBarCreature,
  shareButton,
  agentsStartAgents,
  agentPullRequestLine,
  agentMessages,
  agentMessagesHideSummary,
  agentsTellAgents,
};

inline constexpr std::array<ExperimentalFeature, 7> kExperimentalFeatures{
    ExperimentalFeature::focusBarCreature,     ExperimentalFeature::shareButton,
    ExperimentalFeature::agentsStartAgents,    ExperimentalFeature::agentPullRequestLine,
    ExperimentalFeature::agentMessages,        ExperimentalFeature::agentMessagesHideSummary,
    ExperimentalFeature::agentsTellAgents,
};

std::string_view experimentalFeatureWireKey(ExperimentalFeature feature);
std::string_view experimentalFeatureTitle(ExperimentalFeature feature);
std::string_view experimentalFeatureDescription(ExperimentalFeature feature);
// Whether this build offers the feature at all (the viewer variant lacks
// the focus-bar creature).
bool experimentalFeatureBuilt(ExperimentalFeature feature);

inline constexpr char kExperimentalReadFailure[] = "Couldn\u2019t read your account settings. Refresh to try again.";
inline constexpr char kExperimentalWriteFailure[] =
    "Couldn\u2019t confirm the change. Refresh to check your saved setting.";

// Reads and writes the account's settings; both give the service's reply
// object (`accountId`, `revision`, `features`, `available`) or fail.
class ExperimentalSettingsTransport {
 public:
  virtual ~ExperimentalSettingsTransport() = default;
  virtual Future<boost::json::object> read() = 0;
  virtual Future<boost::json::object> write(std::string accountId, ExperimentalFeature feature, bool enabled) = 0;
};

class ExperimentalFeaturesStore final : public Controller {
 public:
  // `pollInterval` 0: read on binding only. `seen` (may be null) must
  // outlive this object or its dispose().
  explicit ExperimentalFeaturesStore(Duration pollInterval = 300s, ValueNotifier<bool>* seen = nullptr);
  ~ExperimentalFeaturesStore() override;

  // No account or no transport leaves the store empty and idle. The same
  // pair again changes nothing; `transport` must outlive the binding.
  void bind(std::optional<std::string> accountId, ExperimentalSettingsTransport* transport);
  // Reads now; joins a read in flight; nothing while unbound or writing.
  Future<void> refresh();
  // Writes one choice; nothing unless loaded, bound and idle.
  Future<void> set(ExperimentalFeature feature, bool enabled);
  void dispose() override;

  // The account's stored value; none before loading.
  std::optional<bool> choice(ExperimentalFeature feature) const;
  bool enabled(ExperimentalFeature feature) const { return choice(feature) == true; }
  // False only when the service marks the feature unavailable.
  bool isAvailable(ExperimentalFeature feature) const;

  bool loaded() const { return loaded_; }
  std::optional<ExperimentalFeature> writingFeature() const { return writingFeature_; }
  const std::optional<std::string>& failureText() const { return failure_; }
  std::optional<ExperimentalFeature> failedFeature() const { return failedFeature_; }
  const std::map<ExperimentalFeature, bool>& availability() const { return available_; }

 private:
  struct Visible;
  Visible visible() const;
  void pollStep(Duration tick);
  void seenChanged();
  Future<void> read(uint64_t bindGeneration, uint64_t readGeneration);
  // False for an invalid reply; a reply older than the applied one is valid
  // and changes nothing.
  bool apply(const boost::json::object& reply);

  Duration pollInterval_;
  ValueNotifier<bool>* seen_;
  std::optional<std::string> accountId_;
  ExperimentalSettingsTransport* transport_ = nullptr;
  uint64_t bindGeneration_ = 0;
  uint64_t readGeneration_ = 0;
  int64_t revision_ = -1;
  std::map<ExperimentalFeature, bool> choices_;
  std::map<ExperimentalFeature, bool> available_;
  bool loaded_ = false;
  bool writing_ = false;
  bool disposed_ = false;
  bool pollPending_ = false;
  int64_t ticksSinceRead_ = 0;
  std::optional<std::string> failure_;
  std::optional<ExperimentalFeature> failedFeature_;
  std::optional<ExperimentalFeature> writingFeature_;
  std::optional<Future<void>> readInFlight_;
  Timer poll_;
  ListenerSubscription seenSub_;
};

}  // namespace corvane
