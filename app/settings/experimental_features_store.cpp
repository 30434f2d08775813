#include "app/settings/experimental_features_store.h"

#include <tuple>

#include "app/core/process_facts.h"

namespace corvane {

namespace {

struct FeatureText {
  std::string_view wireKey;
  std::string_view title;
  std::string_view description;
};

const FeatureText& textOf(ExperimentalFeature f) {
  static const FeatureText kTexts[] = {
      {"focus_bar_creature", "Focus-bar creature",
       "Start with an egg in the focus bar and find Companions in Corvane Store. Your collection and progress are "
       "saved to your account."},
      {"share_button", "Share button", "Show Share in the top-right corner of the workspace."},
      {"agents_start_agents", "Agents can start other agents",
       "Turn on to let Claude Code and Codex start, wait for and close corvanes of their own; their instructions "
       "say how. Off, each agent works alone."},
      {"agent_pull_request_line", "Mark pull requests from agent-started corvanes",
       "Turn on to have a corvane another agent started add one line to the pull requests it opens: "
       "\U0001F91D Started by another agent in Corvane."},
      {"agent_messages", "Agents in the same tab can message each other",
       "Turn on to let Claude Code and Codex in one tab send each other messages with corvane send. Invite people "
       "to a tab and their corvanes join it from their own computers."},
      {"agent_messages_hide_summary",
       "Share a one-line summary of what your corvanes are doing with people in your shared tabs",
       "One line of at most 120 characters, for the corvanes listed in a shared tab."},
      {"agents_tell_agents", "Agents can give more work to corvanes they started",
       "Turn on to let an agent send a corvane it started its next task with corvane tell, in the same "
       "conversation, on any of your machines."},
  };
  return kTexts[static_cast<int>(f)];
}

}  // namespace

std::string_view experimentalFeatureWireKey(ExperimentalFeature f) { return textOf(f).wireKey; }
std::string_view experimentalFeatureTitle(ExperimentalFeature f) { return textOf(f).title; }
std::string_view experimentalFeatureDescription(ExperimentalFeature f) { return textOf(f).description; }

bool experimentalFeatureBuilt(ExperimentalFeature f) {
  return f != ExperimentalFeature::focusBarCreature || !kViewerMode;
}

struct ExperimentalFeaturesStore::Visible {
  bool loaded;
  std::optional<std::string> failure;
  std::optional<ExperimentalFeature> failedFeature;
  std::map<ExperimentalFeature, bool> choices;
  std::map<ExperimentalFeature, bool> available;
  bool operator==(const Visible&) const = default;
};

ExperimentalFeaturesStore::ExperimentalFeaturesStore(Duration pollInterval, ValueNotifier<bool>* seen)
    : pollInterval_(pollInterval), seen_(seen) {
  if (seen_) seenSub_ = listen(*seen_, [this] { seenChanged(); });
}

ExperimentalFeaturesStore::~ExperimentalFeaturesStore() { dispose(); }

void ExperimentalFeaturesStore::dispose() {
  if (disposed_) return;
  disposed_ = true;
  poll_.cancel();
  seenSub_.cancel();
  Controller::dispose();
}

ExperimentalFeaturesStore::Visible ExperimentalFeaturesStore::visible() const {
  return {loaded_, failure_, failedFeature_, choices_, available_};
}

void ExperimentalFeaturesStore::bind(std::optional<std::string> accountId, ExperimentalSettingsTransport* transport) {
  if (disposed_ || (accountId == accountId_ && transport == transport_)) return;
  ++bindGeneration_;
  ++readGeneration_;
  accountId_ = std::move(accountId);
  transport_ = transport;
  writing_ = false;
  loaded_ = false;
  failure_.reset();
  failedFeature_.reset();
  writingFeature_.reset();
  choices_.clear();
  available_.clear();
  revision_ = -1;
  readInFlight_.reset();
  poll_.cancel();
  pollPending_ = false;
  ticksSinceRead_ = 0;
  notifyListeners();
  if (!accountId_ || !transport_) return;
  refresh().ignore();
  if (pollInterval_ > Duration::zero()) {
    const Duration tick = std::min<Duration>(pollInterval_, 30s);
    poll_ = startPeriodic(tick, [this, tick](int64_t) { pollStep(tick); });
  }
}

void ExperimentalFeaturesStore::pollStep(Duration tick) {
  if (loaded_ && !failure_) {
    ++ticksSinceRead_;
    if (tick * ticksSinceRead_ < pollInterval_) return;
  }
  if (!seen_ || seen_->value()) {
    refresh().ignore();
  } else {
    pollPending_ = true;
  }
}

void ExperimentalFeaturesStore::seenChanged() {
  if (!seen_->value() || !pollPending_) return;
  pollPending_ = false;
  refresh().ignore();
}

Future<void> ExperimentalFeaturesStore::refresh() {
  if (disposed_ || !accountId_ || !transport_ || writing_) return readyVoid();
  if (readInFlight_) return *readInFlight_;
  Future<void> reading = read(bindGeneration_, readGeneration_);
  if (!reading.isComplete()) {
    readInFlight_ = reading;
    reading.onComplete(guard([this, reading] {
      if (readInFlight_ && readInFlight_->state() == reading.state()) readInFlight_.reset();
    }));
  }
  return reading;
}

Future<void> ExperimentalFeaturesStore::read(uint64_t bindGeneration, uint64_t readGeneration) {
  std::optional<boost::json::object> reply;
  try {
    auto asking = transport_->read();
    reply = co_await guard(std::move(asking));
  } catch (...) {
    // Counts as no reply.
  }
  if (disposed_ || bindGeneration != bindGeneration_ || readGeneration != readGeneration_) co_return;
  const Visible before = visible();
  if (reply && apply(*reply)) {
    failure_.reset();
    failedFeature_.reset();
    ticksSinceRead_ = 0;
  } else {
    failure_ = kExperimentalReadFailure;
  }
  if (visible() != before) notifyListeners();
}

bool ExperimentalFeaturesStore::apply(const boost::json::object& reply) {
  const auto* account = reply.if_contains("accountId");
  const auto* revision = reply.if_contains("revision");
  const auto* features = reply.if_contains("features");
  if (!account || !account->is_string() || !accountId_ || account->as_string() != *accountId_) return false;
  if (!revision || !(revision->is_int64() || revision->is_uint64())) return false;
  if (revision->is_uint64() && revision->as_uint64() > static_cast<uint64_t>(INT64_MAX)) return false;
  const int64_t rev = revision->is_int64() ? revision->as_int64() : static_cast<int64_t>(revision->as_uint64());
  if (rev < 0 || !features || !features->is_object()) return false;
  const boost::json::object& values = features->as_object();
  for (ExperimentalFeature f : kExperimentalFeatures) {
    const auto* v = values.if_contains(experimentalFeatureWireKey(f));
    if (v && !v->is_bool()) return false;
  }
  if (rev < revision_) return true;
  revision_ = rev;
  const auto* availableValue = reply.if_contains("available");
  const boost::json::object* offered =
      availableValue && availableValue->is_object() ? &availableValue->as_object() : nullptr;
  for (ExperimentalFeature f : kExperimentalFeatures) {
    const auto key = experimentalFeatureWireKey(f);
    const auto* v = values.if_contains(key);
    choices_[f] = v && v->as_bool();
    bool isOffered = v != nullptr;
    if (isOffered && offered) {
      const auto* a = offered->if_contains(key);
      isOffered = !(a && a->is_bool() && !a->as_bool());
    }
    available_[f] = isOffered;
  }
  loaded_ = true;
  return true;
}

Future<void> ExperimentalFeaturesStore::set(ExperimentalFeature feature, bool enabled) {
  if (disposed_ || !loaded_ || writing_ || !accountId_ || !transport_) co_return;
  const uint64_t bindGeneration = bindGeneration_;
  ++readGeneration_;
  writing_ = true;
  writingFeature_ = feature;
  failure_.reset();
  failedFeature_.reset();
  notifyListeners();
  bool ok = false;
  try {
    auto writing = transport_->write(*accountId_, feature, enabled);
    boost::json::object reply = co_await guard(std::move(writing));
    ok = bindGeneration == bindGeneration_ && apply(reply);
  } catch (...) {
    ok = false;
  }
  if (disposed_ || bindGeneration != bindGeneration_) co_return;
  if (!ok) {
    failure_ = kExperimentalWriteFailure;
    failedFeature_ = feature;
  }
  writing_ = false;
  writingFeature_.reset();
  notifyListeners();
}

std::optional<bool> ExperimentalFeaturesStore::choice(ExperimentalFeature feature) const {
  if (!loaded_) return std::nullopt;
  auto it = choices_.find(feature);
  return it == choices_.end() ? std::optional<bool>(false) : std::optional<bool>(it->second);
}

bool ExperimentalFeaturesStore::isAvailable(ExperimentalFeature feature) const {
  auto it = available_.find(feature);
  return it == available_.end() || it->second;
}

}  // namespace corvane
