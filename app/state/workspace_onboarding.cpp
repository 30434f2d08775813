#include "app/state/workspace_onboarding.h"

#include <algorithm>
#include <boost/json.hpp>

#include "app/e2ee/base64.h"
#include "app/e2ee/bytes.h"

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
  std::string encoded = base64Encode(bytesOf(userKey));
  std::replace(encoded.begin(), encoded.end(), '+', '-');
  std::replace(encoded.begin(), encoded.end(), '/', '_');
  return "workspace.onboarding.v1." + encoded;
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
  saving_
      .run([store = store_, key = storageKey(*userKey_), text = json::serialize(o)]() -> Future<void> {
        try {
          auto writing = store->write(key, text);
          co_await writing;
        } catch (const std::exception&) {
        }
      })
      .ignore();
}

Future<void> WorkspaceOnboarding::load(std::string userKey, int64_t generation) {
  auto pending = saving_.idle();
  co_await lifetime_.guard(std::move(pending));
  json::object stored;
  try {
    if (store_) {
      auto reading = store_->read(storageKey(userKey));
      std::optional<std::string> text = co_await lifetime_.guard(std::move(reading));
      if (text) {
        json::value v = json::parse(*text);
        if (v.is_object()) stored = v.as_object();
      }
    }
  } catch (const std::exception&) {
    stored = {};
  }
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
