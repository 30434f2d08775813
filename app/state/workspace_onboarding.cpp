#include "app/state/workspace_onboarding.h"

#include <algorithm>
#include <boost/json.hpp>

#include "app/state/per_user_json.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr const char* kStepNames[] = {"corvanes", "machines", "models"};

std::optional<OnboardingStep> stepNamed(std::string_view name) {
  for (int i = 0; i < 3; ++i) {
    if (name == kStepNames[i]) return static_cast<OnboardingStep>(i);
  }
  return std::nullopt;
}

json::array namesOf(const std::vector<OnboardingStep>& steps) {
  json::array out;
  for (OnboardingStep s : steps) out.emplace_back(kStepNames[static_cast<int>(s)]);
  return out;
}

}  // namespace

std::string WorkspaceOnboarding::storageKey(const std::string& userKey) {
  return "workspace.onboarding.v1." + paddedBase64Url(userKey);
}

bool WorkspaceOnboarding::has(const std::vector<OnboardingStep>& set, OnboardingStep s) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

bool WorkspaceOnboarding::add(std::vector<OnboardingStep>& set, OnboardingStep s) {
  if (has(set, s)) return false;
  set.push_back(s);
  return true;
}

void WorkspaceOnboarding::sync(const OnboardingSync& s) {
  if (disposed_) return;
  const bool userChanged = s.userKey != userKey_;
  const std::optional<OnboardingStep> before = next();
  observed_ = s.observed;
  hasOtherMachine_ = s.hasOtherMachine;
  modelsReady_ = s.modelsReady;
  if (userChanged) {
    userKey_ = s.userKey;
    loaded_ = false;
    completed_.clear();
    dismissed_.clear();
    seen_.clear();
    ++generation_;
    notifyListeners();
    load(s.userKey, generation_).ignore();
    return;
  }
  if (!loaded_) return;
  const bool changed = observe();
  if (changed) save();
  if (changed || next() != before) notifyListeners();
}

bool WorkspaceOnboarding::observe() {
  bool grew = false;
  for (OnboardingStep s : observed_) grew |= add(completed_, s);
  if (has(completed_, OnboardingStep::machines) || has(completed_, OnboardingStep::models)) {
    grew |= add(completed_, OnboardingStep::corvanes);
  }
  return grew;
}

std::optional<OnboardingStep> WorkspaceOnboarding::next() const {
  if (!loaded_) return std::nullopt;
  if (!completed(OnboardingStep::corvanes) && !hasOtherMachine_) {
    if (has(dismissed_, OnboardingStep::corvanes)) return std::nullopt;
    return OnboardingStep::corvanes;
  }
  if (!completed(OnboardingStep::machines) && !has(dismissed_, OnboardingStep::machines)) return OnboardingStep::machines;
  if (modelsReady_ && !completed(OnboardingStep::models) && !has(dismissed_, OnboardingStep::models)) {
    return OnboardingStep::models;
  }
  return std::nullopt;
}

void WorkspaceOnboarding::acknowledge(OnboardingStep step) {
  if (!loaded_ || disposed_ || next() != step) return;
  if (!add(seen_, step)) return;
  save();
  notifyListeners();
}

void WorkspaceOnboarding::dismiss() {
  if (!loaded_ || disposed_) return;
  if (!add(dismissed_, OnboardingStep::models)) return;
  save();
  notifyListeners();
}

void WorkspaceOnboarding::dispose() {
  disposed_ = true;
  lifetime_.end();
  ChangeNotifier::dispose();
}

void WorkspaceOnboarding::save() {
  if (!store_ || !userKey_) return;
  json::object o;
  o["completed"] = namesOf(completed_);
  o["dismissed"] = namesOf(dismissed_);
  o["seen"] = namesOf(seen_);
  queueStoredWrite(saving_, store_, storageKey(*userKey_), json::serialize(o));
}

Future<void> WorkspaceOnboarding::load(std::string userKey, int64_t generation) {
  auto pending = saving_.idle();
  co_await lifetime_.guard(std::move(pending));
  auto reading = readStoredObject(store_, storageKey(userKey));
  const json::object stored = co_await lifetime_.guard(std::move(reading));
  if (disposed_ || generation != generation_) co_return;
  const std::pair<const char*, std::vector<OnboardingStep>*> sets[] = {
      {"completed", &completed_}, {"dismissed", &dismissed_}, {"seen", &seen_}};
  for (const auto& [name, set] : sets) {
    const json::value* list = stored.if_contains(name);
    if (!list || !list->is_array()) continue;
    for (const json::value& entry : list->as_array()) {
      if (!entry.is_string()) continue;
      if (auto step = stepNamed(std::string_view(entry.as_string()))) add(*set, *step);
    }
  }
  loaded_ = true;
  if (observe()) save();
  notifyListeners();
}

}  // namespace corvane
