#include "app/measurement/product_measurement.h"

#include <array>
#include <cmath>
#include <ctime>

#include "app/core/secure_random.h"
#include "app/measurement/product_flow.h"

namespace corvane {

namespace {

constexpr int64_t kCounterCap = 1000;
constexpr size_t kCountersPerReport = 32;
constexpr int kMaxAttempts = 16;
constexpr int64_t kMaxBackOffMs = 1'800'000;

bool isReleasePart(const std::string& s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return s == "0" || s[0] != '0';
}

// Midnight UTC of a YYYY-MM-DD text; none for anything else.
std::optional<WallTime> dayStart(const std::string& day) {
  std::tm tm{};
  if (day.size() != 10 || !strptime(day.c_str(), "%Y-%m-%d", &tm)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Whole days (truncated) from the start of `day` to `now`; none when the
// day is not a day.
std::optional<int64_t> wholeDaysSince(const std::string& day, WallTime now) {
  auto start = dayStart(day);
  if (!start) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::hours>(now - *start).count() / 24;
}

std::string scopeOfKey(const std::string& key) { return key.substr(0, key.find(':')); }
std::string dayOfKey(const std::string& key) { return key.substr(key.find(':') + 1); }

}  // namespace

std::string ProductUsageContext::releaseOf(const std::string& version) {
  size_t a = version.find('.');
  size_t b = a == std::string::npos ? a : version.find('.', a + 1);
  if (b == std::string::npos) return "unknown";
  if (isReleasePart(version.substr(0, a)) && isReleasePart(version.substr(a + 1, b - a - 1)) &&
      isReleasePart(version.substr(b + 1))) {
    return version;
  }
  return "unknown";
}

json::object ProductUsageContext::toJson() const {
  json::object o;
  o["surface"] = "desktop";
  o["release"] = releaseOf(release);
  o["platform"] = platform == "macos" || platform == "linux" || platform == "windows" ? platform : "other";
  o["channel"] = production ? "production" : "development";
  return o;
}

ProductReportFailure ProductReportFailure::http(std::optional<int> status, std::optional<std::string> code,
                                                std::optional<Duration> retryAfter) {
  int s = status.value_or(0);
  std::string c = code.value_or("");
  bool backOff = s == 429 || s >= 500;
  bool drop = s == 400 || s == 413;
  std::string measure;
  if (s == 504 && c == "BACKEND_TIMEOUT") {
    measure = "report_failure_timeout";
  } else if (s == 502 && c == "BACKEND_UNREACHABLE") {
    measure = "report_failure_unreachable";
  } else if (s == 401 || s == 403 || c == "AUTH_UNAVAILABLE" || c == "AUTH_SERVICE_UNAVAILABLE" ||
             c == "ACCOUNT_CHANGED") {
    measure = "report_failure_auth";
  } else if (s == 400) {
    measure = "report_failure_invalid";
  } else if (s == 413) {
    measure = "report_failure_too_large";
  } else if ((s == 429 || s == 503) && c == "USAGE_WRITE_CONFLICT") {
    measure = "report_failure_write_conflict";
  } else if ((s == 429 || s == 503) && c == "USAGE_TRANSACTION_FAILED") {
    measure = "report_failure_transaction";
  } else if (s == 429) {
    measure = "report_failure_rate_limited";
  } else if (s >= 500 && s <= 599) {
    measure = "report_failure_server";
  } else {
    measure = "report_failure_other";
  }
  return ProductReportFailure(measure, drop, backOff, backOff ? retryAfter : std::nullopt);
}

std::string newProductReceipt() {
  std::array<unsigned char, 16> b{};
  fillSecureRandom(b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 15];
  }
  return out;
}

std::optional<Duration> retryAfterOf(const std::string& value) {
  size_t b = value.find_first_not_of(" \t");
  size_t e = value.find_last_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  std::string digits = value.substr(b, e - b + 1);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::chrono::seconds(std::stoll(digits));
}

int vocabularyOf(const std::string& name) {
  auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  if (starts("ui_desktop_phone_offer_skipped_") || starts("ui_desktop_add_phone_paired_")) return 6;
  if (starts("health_desktop_first_run_") || starts("health_desktop_shared_invites_")) return 5;
  for (ProductFlow flow : newerProductFlows()) {
    const auto& info = productFlowInfo(flow);
    if (starts(("ui_desktop_" + std::string(info.key) + "_").c_str())) return info.vocabulary;
  }
  if (starts("ui_desktop_add_phone_")) return 3;
  return 1;
}

std::string utcDay(WallTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// ---- consent and the signed-out choice ------------------------------------

ProductMeasurement::ProductMeasurement(Params params)
    : p_(std::move(params)),
      signedOutSharing_(p_.surface == "desktop" && !p_.store),
      setupChoiceSaved_(!p_.store),
      lastLocalWrite_(readyVoid()),
      setupChoiceReady_(readyVoid()) {
  if (p_.store) setupChoiceReady_ = loadChoice();
}

ProductMeasurement::~ProductMeasurement() = default;

WallTime ProductMeasurement::now() const { return p_.now ? p_.now() : Loop::current().clock().wallNow(); }

double ProductMeasurement::draw() const {
  double r = p_.random ? p_.random() : static_cast<double>(static_cast<unsigned char>(secureRandomString(1)[0])) / 256.0;
  return std::isnan(r) || r < 0.0 || r >= 1.0 ? 0.5 : r;
}

Future<void> ProductMeasurement::loadChoice() {
  int64_t generation = writeGeneration_;
  std::optional<std::string> text;
  bool failed = false;
  try {
    auto reading = p_.store->read("product_setup_sharing");
    text = co_await lifetime_.guard(std::move(reading));
  } catch (...) {
    failed = true;
  }
  if (failed) text = std::string(kSetupSharingOptOutPending);
  if (writeGeneration_ != generation) co_return;
  savedText_ = text;
  accountOptOutPending_ = text && *text != kSetupSharingOn && *text != kSetupSharingOff;
  signedOutSharing_ = (!text && p_.surface == "desktop") || (text && *text == kSetupSharingOn);
  setupChoiceSaved_ = true;
  observeSetupFacts();
  notifyListeners();
}

bool ProductMeasurement::sharing() const {
  if (!account_ || consent_ != true) return false;
  if (p_.surface == "desktop" && (!setupChoiceSaved_ || accountOptOutPending_)) return false;
  return true;
}

bool ProductMeasurement::setupAllowed() const {
  if (p_.surface == "web") return false;
  if (p_.surface == "desktop" && (!p_.context || !p_.context->production)) return false;
  return setupChoiceSaved_ && signedOutSharing_ && (!account_ || consent_ == true);
}

void ProductMeasurement::forgetSetupFlows() {
  openSetupFlows_.clear();
  missingSetupFlows_.clear();
}

Future<void> ProductMeasurement::setSignedOutSharing(bool enabled, bool fromAccount) {
  ++writeGeneration_;
  bool desktop = p_.surface == "desktop";
  accountOptOutPending_ = desktop && !enabled && !fromAccount;
  if (desktop && accountOptOutPending_) {
    ++sharingGeneration_;
    clear("ui");
  }
  if (enabled != signedOutSharing_ || !setupChoiceSaved_) {
    ++setupGeneration_;
    signedOutSharing_ = enabled;
    setupChoiceSaved_ = true;
    clear("setup");
    forgetSetupFlows();
    if (enabled) observeSetupFacts();
    notifyListeners();
  }
  if (!p_.store) co_return;
  std::string text = desktop && accountOptOutPending_ ? kSetupSharingOptOutPending
                     : enabled                        ? kSetupSharingOn
                                                      : kSetupSharingOff;
  auto previous = lastLocalWrite_;
  Completer<void> done;
  lastLocalWrite_ = done.future();
  lastLocalWrite_.ignore();  // the caller hears of a failure; the next write only waits for it
  try {
    co_await lifetime_.guard(std::move(previous));
  } catch (...) {
  }
  std::exception_ptr error;
  try {
    auto writing = p_.store->write("product_setup_sharing", text);
    co_await lifetime_.guard(std::move(writing));
    savedText_ = text;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    done.completeError(error);
    std::rethrow_exception(error);
  }
  done.complete();
}

void ProductMeasurement::account(std::optional<ProductAccount> account, ChoiceReader choiceReader, Sender uiSender) {
  if (account == account_) return;
  ++sharingGeneration_;
  if (account_) {
    ++setupGeneration_;
    if (p_.surface != "desktop") signedOutSharing_ = false;
    clear("setup");
    forgetSetupFlows();
  }
  account_ = std::move(account);
  choiceReader_ = std::move(choiceReader);
  uiSender_ = std::move(uiSender);
  consent_.reset();
  revision_ = -1;
  clear("ui");
  if (account_ && p_.autoSend) flush().ignore();
  schedule();
}

void ProductMeasurement::savedChoice(const json::object& reply, bool explicitChoice) {
  auto* e = reply.if_contains("enabled");
  auto* r = reply.if_contains("revision");
  if (!e || !e->is_bool() || !r || !(r->is_int64() || r->is_uint64()) || (r->is_int64() && r->get_int64() < 0)) {
    consent_.reset();
    return;
  }
  bool enabled = e->get_bool();
  int64_t revision = r->is_int64() ? r->get_int64() : static_cast<int64_t>(r->get_uint64());
  bool desktop = p_.surface == "desktop";
  if (desktop && !setupChoiceSaved_ && enabled && !explicitChoice) {
    consent_.reset();
    return;
  }
  const bool resumeFirstRun = revision_ == -1 && firstRunDeferred_;
  const auto firstRunAgent = firstRunAgent_;
  if (revision != revision_ || !enabled) {
    ++sharingGeneration_;
    clear("ui");
  }
  revision_ = revision;
  consent_ = enabled;
  if (desktop && !(accountOptOutPending_ && enabled && !explicitChoice)) {
    bool textDiffers = p_.store && savedText_ != std::string(enabled ? kSetupSharingOn : kSetupSharingOff);
    if (enabled != signedOutSharing_ || !setupChoiceSaved_ || accountOptOutPending_ || textDiffers) {
      setSignedOutSharing(enabled, true).ignore();
    }
  }
  if (!enabled) {
    ++setupGeneration_;
    signedOutSharing_ = false;
    clear("setup");
    forgetSetupFlows();
  }
  if (resumeFirstRun && sharing()) {
    firstRunStarted();
    if (firstRunAgent) firstRunReady(firstRunAgent->first, firstRunAgent->second);
  }
  notifyListeners();
}

// ---- counters ---------------------------------------------------------------

void ProductMeasurement::countIn(const std::string& scope, const std::string& day, const std::string& name) {
  WallTime t = now();
  auto age = wholeDaysSince(day, t);
  auto start = dayStart(day);
  if (!age || *age > 1 || *start > t) return;
  std::erase_if(buckets_, [&](const auto& entry) {
    auto a = wholeDaysSince(dayOfKey(entry.first), t);
    return !a || *a > 1;
  });
  auto& counters = buckets_[scope + ":" + day].counters;
  auto it = std::find_if(counters.begin(), counters.end(), [&](const auto& c) { return c.first == name; });
  if (it == counters.end()) {
    counters.emplace_back(name, 0);
    it = std::prev(counters.end());
  }
  if (it->second >= kCounterCap && healthEnabled() && scope == "ui") {
    auto capped = std::find_if(counters.begin(), counters.end(),
                               [](const auto& c) { return c.first == "health_desktop_queue_capped"; });
    if (capped == counters.end()) {
      counters.emplace_back("health_desktop_queue_capped", 1);
      it = std::find_if(counters.begin(), counters.end(), [&](const auto& c) { return c.first == name; });
    } else {
      capped->second = 1;
    }
  }
  it->second = std::min(it->second + 1, kCounterCap);
  schedule();
}

void ProductMeasurement::coverage() {
  if (!healthEnabled() || !sharing()) return;
  std::string today = utcDay(now());
  if (coverageDay_ == today) return;
  coverageDay_ = today;
  countIn("ui", today, "health_desktop_collector_days");
}

void ProductMeasurement::health(const std::string& measureKey) {
  if (!healthEnabled() || !sharing() || healthMeasureVocabulary(measureKey) > vocabularyLevel_) return;
  coverage();
  countIn("ui", utcDay(now()), "health_desktop_" + measureKey);
}

void ProductMeasurement::healthOncePerDay() {
  if (!healthEnabled() || !sharing() || vocabularyLevel_ < 2) return;
  std::string today = utcDay(now());
  if (longCollectorDay_ == today) return;
  longCollectorDay_ = today;
  health("frame_long_collector");
}

void ProductMeasurement::clear(const std::string& scope) {
  std::erase_if(buckets_, [&](const auto& entry) { return scopeOfKey(entry.first) == scope; });
  reports_[scope].pending.reset();
  std::erase_if(openFlows_, [&](const auto& entry) { return entry.second.scope == scope; });
  milestones_.erase(scope);
  firstMilestoneAt_.erase(scope);
  if (scope == "ui") {
    coverageDay_.reset();
    longCollectorDay_.reset();
    forgetFirstRun();
  }
}

std::vector<std::pair<std::string, int64_t>> ProductMeasurement::bucket(const std::string& key) const {
  auto it = buckets_.find(key);
  return it == buckets_.end() ? std::vector<std::pair<std::string, int64_t>>{} : it->second.counters;
}

std::vector<std::string> ProductMeasurement::bucketKeys() const {
  std::vector<std::string> keys;
  for (const auto& [k, b] : buckets_) keys.push_back(k);
  return keys;
}

std::optional<json::object> ProductMeasurement::pendingReport(const std::string& scope) const {
  auto it = reports_.find(scope);
  return it == reports_.end() ? std::nullopt : it->second.pending;
}

int ProductMeasurement::attempts(const std::string& scope) const {
  auto it = reports_.find(scope);
  return it == reports_.end() ? 0 : it->second.attempts;
}

// ---- reports ----------------------------------------------------------------

void ProductMeasurement::schedule() {
  if (!p_.autoSend || flushTimer_.isActive()) return;
  if (!account_) {
    bool pending = false;
    for (const auto& [scope, r] : reports_) pending |= r.pending.has_value();
    if (buckets_.empty() && !pending) return;
  }
  Duration delay = 2s;
  if (lastFlushBegan_) {
    delay = std::max<Duration>(60s - (Loop::current().now() - *lastFlushBegan_), 1s);
  }
  flushTimer_ = lifetime_.startTimer(delay, [this] {
    flushTimer_ = Timer();
    flush().ignore();
  });
}

Future<void> ProductMeasurement::flush() {
  if (flushing_) return *flushing_;
  auto running = runFlush();
  flushing_ = running;
  running.onComplete(lifetime_.guard([this] {
    flushing_.reset();
    schedule();
  }));
  return running;
}

Future<void> ProductMeasurement::runFlush() {
  if (!setupChoiceSaved_) {
    auto ready = setupChoiceReady_;
    co_await lifetime_.guard(std::move(ready));
  }
  lastFlushBegan_ = Loop::current().now();
  finishExpiredFlows();
  if (account_ && choiceReader_) {
    auto account = account_;
    int64_t generation = sharingGeneration_;
    std::optional<json::object> answer;
    try {
      auto reading = choiceReader_();
      answer = co_await lifetime_.guard(std::move(reading));
    } catch (...) {
    }
    if (account_ != account || sharingGeneration_ != generation) co_return;
    if (!answer) {
      consent_.reset();
      co_return;
    }
    savedChoice(*answer);
  }
  auto setup = flushScope("setup");
  co_await setup;
  auto ui = flushScope("ui");
  co_await ui;
}

std::optional<json::object> ProductMeasurement::buildReport(const std::string& scope) {
  for (auto it = buckets_.begin(); it != buckets_.end(); ++it) {
    if (scopeOfKey(it->first) != scope) continue;
    auto& counters = it->second.counters;
    json::object taken;
    std::vector<std::pair<std::string, int64_t>> kept;
    for (auto& c : counters) {
      if (taken.size() < kCountersPerReport && vocabularyOf(c.first) <= vocabularyLevel_) {
        taken[c.first] = c.second;
      } else {
        kept.push_back(c);
      }
    }
    if (taken.empty()) continue;
    std::string day = dayOfKey(it->first);
    counters = std::move(kept);
    if (counters.empty()) buckets_.erase(it);
    json::object report;
    report["schemaVersion"] = 1;
    report["id"] = p_.receipt ? p_.receipt() : newProductReceipt();
    report["day"] = day;
    report["counters"] = std::move(taken);
    if (scope == "setup") {
      if (p_.surface == "desktop") {
        report["sharing"] = "default";
      } else {
        report["consent"] = true;
      }
    } else {
      report["revision"] = revision_;
      if (healthEnabled()) report["context"] = p_.context->toJson();
    }
    return report;
  }
  return std::nullopt;
}

Future<void> ProductMeasurement::flushScope(std::string scope) {
  bool ui = scope == "ui";
  if (ui ? !sharing() : !setupAllowed()) co_return;
  auto& state = reports_[scope];
  if (state.nextAllowed && *state.nextAllowed > now()) co_return;
  int64_t generation = generationOf(scope);
  if (!state.pending) state.pending = buildReport(scope);
  if (!state.pending) co_return;
  auto age = wholeDaysSince(std::string(state.pending->at("day").as_string()), now());
  if (!age || *age >= 2) {
    state.pending.reset();
    if (ui) health("report_expired");
    co_return;
  }
  json::object report = *state.pending;
  const Sender& sender = ui ? uiSender_ : p_.setupSender;
  std::optional<json::object> answer;
  std::exception_ptr error;
  try {
    if (!sender) throw ProductReportFailure("report_failure_other", false, false);
    auto sending = sender(std::move(report));
    answer = co_await lifetime_.guard(std::move(sending));
  } catch (...) {
    error = std::current_exception();
  }
  if (generationOf(scope) != generation) co_return;
  if (answer) {
    settleAnswer(scope, *answer);
  } else {
    settleFailure(scope, error);
  }
}

void ProductMeasurement::settleAnswer(const std::string& scope, const json::object& answer) {
  auto& state = reports_[scope];
  state.attempts = 0;
  state.nextAllowed.reset();
  auto* a = answer.if_contains("accepted");
  bool accepted = a && a->is_bool() && a->get_bool();
  auto* r = answer.if_contains("reason");
  std::string reason = r && r->is_string() ? std::string(r->get_string()) : "";
  if (accepted || reason == "EXPIRED") {
    state.pending.reset();
    if (reason == "EXPIRED" && !accepted && scope == "ui") health("report_expired");
  }
  if (!accepted && reason != "EXPIRED" && reason != "CHOICE_CHANGED" && scope == "ui") health("report_rejected");
  if (!accepted && reason == "CHOICE_CHANGED") {
    consent_.reset();
    clear("setup");
    clear("ui");
  }
}

void ProductMeasurement::settleFailure(const std::string& scope, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ProductReportFailure& f) {
    if (scope == "ui") {
      health("report_failed");
      health(f.measure());
    }
    if (f.drop()) reports_[scope].pending.reset();
    if (f.backOff()) {
      backOff(scope, f.retryAfter());
    } else {
      reports_[scope].attempts = 0;
      reports_[scope].nextAllowed.reset();
    }
  } catch (...) {
    if (scope == "ui") {
      health("report_failed");
      health("report_failure_other");
    }
    reports_[scope].attempts = 0;
    reports_[scope].nextAllowed.reset();
  }
}

void ProductMeasurement::backOff(const std::string& scope, std::optional<Duration> retryAfter) {
  auto& state = reports_[scope];
  state.attempts = std::min(state.attempts + 1, kMaxAttempts);
  int64_t base = std::min<int64_t>((int64_t{1} << state.attempts) * 60'000, kMaxBackOffMs);
  auto delay = static_cast<int64_t>(std::floor(static_cast<double>(base) * draw()));
  if (retryAfter) delay = std::max<int64_t>(delay, std::chrono::duration_cast<milliseconds>(*retryAfter).count());
  delay = std::min(delay, kMaxBackOffMs);
  state.nextAllowed = now() + milliseconds(delay);
}

}  // namespace corvane
