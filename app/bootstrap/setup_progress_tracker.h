// One progress value for first-run set-up that only grows: expected
// durations per step (corvane 35 s, tmux 12 s, clipboard 6 s, others 10 s,
// plus 6 s for handing over) against the time passed, towards 90 % while
// the estimate holds, then creeping towards 99 %, and 100 % only once the
// environment is ready, start-up has moved on and downloads are done.
//
//   SetupProgressTracker t({.readiness = [&] { return app.readiness(); }, .pastSetup = ..., .observed = &app});
//   t.addListener([&] { bar.set(t.value().fraction); });
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/state/environment_readiness.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/loop.h"

namespace corvane {

struct SetupProgress {
  double fraction = 0;
  std::optional<Duration> left;
  bool done = false;
  bool failed = false;
  std::optional<std::string> message;
  bool operator==(const SetupProgress&) const = default;
};
std::string toString(const SetupProgress& p);

// Whether the background downloads of set-up are done, and their own
// estimate of the time they still need.
struct SetupDownloadState {
  bool done = true;
  std::optional<Duration> left;
};

struct SetupProgressInputs {
  std::function<EnvironmentReadiness()> readiness;
  std::function<SetupDownloadState()> downloads = [] { return SetupDownloadState{}; };
  // Start-up has moved past set-up (signed in or out).
  std::function<bool()> pastSetup;
  // Told of changes of the readiness and of the downloads.
  Listenable* observed = nullptr;
  Listenable* downloadsObserved = nullptr;
};

class SetupProgressTracker : public ChangeNotifier {
 public:
  explicit SetupProgressTracker(SetupProgressInputs inputs);
  ~SetupProgressTracker() override;

  const SetupProgress& value() const { return value_; }
  void update();
  void dispose() override;

 private:
  SetupProgress compute();

  SetupProgressInputs inputs_;
  MonoTime start_;
  MonoTime segmentStart_;
  std::map<EnvironmentStep, std::optional<MonoTime>> finished_;
  std::optional<MonoTime> pastAt_;
  bool sawFailure_ = false;
  double lastFraction_ = 0;
  SetupProgress value_;
  Timer ticker_;
  std::optional<ListenerId> observedId_, downloadsId_;
};

}  // namespace corvane
