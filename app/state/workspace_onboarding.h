// The workspace's first steps, one at a time, per user: start corvanes, use
// other machines, use local models. The main screen owns it, feeds it what
// the workspace shows (sync) and reads which step to hint and whether its
// unseen dot shows. Each user's completed, dismissed and seen steps are kept
// in the per-user state document.
//
//   WorkspaceOnboarding onboarding(&CorvaneFileStore::shared());
//   onboarding.sync({.observed = {OnboardingStep::corvanes}, .userKey = "account:u1"});
//   if (auto step = onboarding.next()) showHint(*step, onboarding.showsDot(*step));
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/async.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

enum class OnboardingStep { corvanes, machines, models };

struct OnboardingSync {
  bool modelsReady = false;
  std::set<OnboardingStep> observed{};
  bool hasOtherMachine = false;
  std::string userKey{};
};

class WorkspaceOnboarding final : public ChangeNotifier {
 public:
  // `store` may be null (nothing is read or written); it must outlive this.
  explicit WorkspaceOnboarding(LocalKeyValueStore* store) : store_(store) {}

  // "workspace.onboarding.v1." and the padded base64url of the user key.
  static std::string storageKey(const std::string& userKey);

  void sync(const OnboardingSync& s);
  std::optional<OnboardingStep> next() const;
  bool completed(OnboardingStep step) const { return has(completed_, step); }
  bool showsDot(OnboardingStep step) const { return next() == step && !has(seen_, step); }
  bool loaded() const { return loaded_; }
  // Marks the next step seen.
  void acknowledge(OnboardingStep step);
  // Dismisses the models step.
  void dismiss();
  void dispose() override;

 private:
  static bool has(const std::vector<OnboardingStep>& set, OnboardingStep s);
  static bool add(std::vector<OnboardingStep>& set, OnboardingStep s);
  bool observe();
  void save();
  Future<void> load(std::string userKey, int64_t generation);

  LocalKeyValueStore* store_;
  std::optional<std::string> userKey_;
  bool loaded_ = false;
  bool disposed_ = false;
  bool hasOtherMachine_ = false;
  bool modelsReady_ = false;
  int64_t generation_ = 0;
  // In the order the steps entered them.
  std::vector<OnboardingStep> completed_, dismissed_, seen_;
  std::set<OnboardingStep> observed_;
  SerialQueue saving_;
  Lifetime lifetime_;
};

}  // namespace corvane
