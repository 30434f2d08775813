// The one recorder of product usage counts. Facts become counters in per-day
// (UTC) buckets of two scopes: "ui" (a signed-in account that opted in) and
// "setup" (the set-up steps, following the signed-out sharing choice kept in
// setup-sharing.json). A flush sends at most one report per scope, of at most
// 32 counters of one day, under a receipt id that a repeat keeps.
//
//   ProductMeasurement m({.surface = "desktop", .context = ctx, .setupSender = send, .store = &store});
//   m.account(ProductAccount{client, "user-1"}, readChoice, sendUi);
//   m.countIn("ui", todayUtc(), "ui_desktop_sign_in_started");
//
// UI loop only; the clock is the loop's wall clock unless one is given.
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/measurement/product_flow.h"
#include "app/measurement/setup_preference_store.h"
#include "app/platform/failure.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

namespace json = boost::json;

struct ProductUsageContext {
  std::string release;  // N.N.N or "unknown"
  std::string platform;
  bool production = false;

  // The release when it is three dotted numbers (0 or 1–3 digits without a
  // leading zero), else "unknown".
  static std::string releaseOf(const std::string& version);
  json::object toJson() const;
};

// The signed-in account whose consent applies: the API client (by identity)
// and the user id.
struct ProductAccount {
  const void* client = nullptr;
  std::string userId;
  bool operator==(const ProductAccount&) const = default;
};

// A report that did not reach the service.
class ProductReportFailure : public Failure {
 public:
  ProductReportFailure(std::string measure, bool drop, bool backOff, std::optional<Duration> retryAfter = std::nullopt)
      : Failure("Product usage delivery unavailable"),
        measure_(std::move(measure)),
        drop_(drop),
        backOff_(backOff),
        retryAfter_(retryAfter) {}
  // For an HTTP answer with this status (or none) and error code (or none).
  static ProductReportFailure http(std::optional<int> status, std::optional<std::string> code,
                                   std::optional<Duration> retryAfter = std::nullopt);
  bool transient() const override { return backOff_; }
  // The health measure's key, e.g. "report_failure_server".
  const std::string& measure() const { return measure_; }
  bool drop() const { return drop_; }
  bool backOff() const { return backOff_; }
  std::optional<Duration> retryAfter() const { return retryAfter_; }

 private:
  std::string measure_;
  bool drop_;
  bool backOff_;
  std::optional<Duration> retryAfter_;
};

// A version-4 UUID (RFC 9562) in lower-case hex with hyphens, from the
// secure random source.
std::string newProductReceipt();
// The delay of a `retry-after` value: one to nine decimal digits as seconds.
std::optional<Duration> retryAfterOf(const std::string& value);
// The vocabulary level a counter name needs before the service takes it.
int vocabularyOf(const std::string& counterName);
// YYYY-MM-DD of a wall time in UTC.
std::string utcDay(WallTime t);

class ProductMeasurement : public ChangeNotifier {
 public:
  using Sender = std::function<Future<json::object>(json::object report)>;
  using ChoiceReader = std::function<Future<json::object>()>;

  struct Params {
    std::string surface = "desktop";
    std::optional<ProductUsageContext> context;
    bool autoSend = true;
    Sender setupSender;
    SetupPreferenceStore* store = nullptr;
    std::function<WallTime()> now;
    std::function<double()> random;
    std::function<std::string()> receipt;
  };

  explicit ProductMeasurement(Params params);
  ~ProductMeasurement() override;

  // Gates.
  bool sharing() const;
  bool healthEnabled() const { return p_.surface == "desktop" && p_.context.has_value(); }
  bool setupAllowed() const;

  void account(std::optional<ProductAccount> account, ChoiceReader choiceReader = nullptr, Sender uiSender = nullptr);
  void savedChoice(const json::object& reply, bool explicitChoice = false);
  Future<void> setSignedOutSharing(bool enabled, bool fromAccount = false);
  Future<void> setupChoiceReady() const { return setupChoiceReady_; }
  const std::optional<ProductUsageContext>& context() const { return p_.context; }
  void setContext(std::optional<ProductUsageContext> context) { p_.context = std::move(context); }
  void setVocabularyLevel(int level) { vocabularyLevel_ = std::max(1, level); }

  // Sends what is due now; the flush already running when there is one.
  Future<void> flush();

  // Adds one to a counter of the scope's bucket for `day` (YYYY-MM-DD).
  void countIn(const std::string& scope, const std::string& day, const std::string& name);
  // "health_desktop_" + key in "ui" today, on the desktop with context while
  // sharing, when its vocabulary level allows it; counts the collector day
  // first.
  void health(const std::string& measureKey);
  // health("frame_long_collector") at most once per UTC day.
  void healthOncePerDay();
  // Counts health(key) when called, while the sharing generation is still
  // the one of this call.
  std::function<void()> observer(std::string measureKey);
  void clear(const std::string& scope);

  // Flows (product_flows.cpp). The finisher counts the outcome and a short
  // duration bucket once; an idle one when the flow is not measured.
  using Finisher = std::function<void(ProductOutcome)>;
  Finisher begin(ProductFlow flow);
  // A funnel milestone ("funnel_…"), once per scope until it is cleared.
  void milestone(const std::string& funnelKey);
  void observedStartup(Duration sinceLaunch);
  void sharedInvites(int64_t sent, int64_t refused);
  size_t openFlows() const { return openFlows_.size(); }

  // The first run of an agent on a new installation (product_facts.cpp).
  void firstRunStarted();
  void firstRunReady(const std::string& machineId, const std::string& agentId);
  void firstRunWork(const std::string& machineId, const std::string& agentId);
  void firstRunResponse(const std::string& machineId, const std::string& agentId);
  // The environment's set-up steps (flows setup … setupClipboard) and their
  // states ("pending", "running", "needsTerminal", "missing", "ready",
  // "notApplicable", "failed", "unavailable"), in order.
  using SetupFacts = std::vector<std::pair<ProductFlow, std::string>>;
  void setupFacts(SetupFacts facts);
  void setupShown();
  void setupHidden();
  // An agent tool's download during set-up: started without `ok`, else ended.
  void setupDownload(const std::string& agent, std::optional<bool> ok = std::nullopt,
                     std::optional<Duration> took = std::nullopt);
  // A sign-in ended without success, by its reason's key ("timeout", …).
  void signInEnded(const std::string& reasonKey);
  void phoneOfferSkipped(const std::string& reason);
  void addPhoneOpened(AddPhoneOpening opening);
  void addPhonePaired(AddPhoneOpening opening);

  // State, for tests and the settings screen.
  std::optional<bool> consent() const { return consent_; }
  int64_t revision() const { return revision_; }
  bool signedOutSharing() const { return signedOutSharing_; }
  bool setupChoiceSaved() const { return setupChoiceSaved_; }
  bool accountOptOutPending() const { return accountOptOutPending_; }
  int64_t sharingGeneration() const { return sharingGeneration_; }
  int64_t setupGeneration() const { return setupGeneration_; }
  int vocabularyLevel() const { return vocabularyLevel_; }
  // Counter name to count of a bucket ("ui:2026-12-14"); empty when none.
  std::vector<std::pair<std::string, int64_t>> bucket(const std::string& key) const;
  std::vector<std::string> bucketKeys() const;
  std::optional<json::object> pendingReport(const std::string& scope) const;
  int attempts(const std::string& scope) const;
  bool flushArmed() const { return flushTimer_.isActive(); }

 private:
  struct Bucket {
    std::vector<std::pair<std::string, int64_t>> counters;  // insertion order
  };
  struct ReportState {
    std::optional<json::object> pending;
    int attempts = 0;
    std::optional<WallTime> nextAllowed;
  };

  struct OpenFlow {
    std::string scope;
    std::optional<WallTime> deadline;
    Finisher finisher;
  };

  Future<void> loadChoice();
  void finishExpiredFlows();
  void schedule();
  Future<void> runFlush();
  Future<void> flushScope(std::string scope);
  std::optional<json::object> buildReport(const std::string& scope);
  void settleAnswer(const std::string& scope, const json::object& answer);
  void settleFailure(const std::string& scope, std::exception_ptr error);
  void backOff(const std::string& scope, std::optional<Duration> retryAfter);
  void coverage();
  void forgetSetupFlows();
  void observeSetupFacts();
  void recordFirstRunStage(const std::string& stage);
  void forgetFirstRun();
  bool phoneCountsAllowed() const { return healthEnabled() && sharing(); }
  int64_t& generationOf(const std::string& scope) { return scope == "ui" ? sharingGeneration_ : setupGeneration_; }
  WallTime now() const;
  double draw() const;

  Params p_;
  std::optional<ProductAccount> account_;
  ChoiceReader choiceReader_;
  Sender uiSender_;
  std::optional<bool> consent_;
  int64_t revision_ = -1;
  bool signedOutSharing_;
  bool setupChoiceSaved_;
  bool accountOptOutPending_ = false;
  std::optional<std::string> savedText_;
  int64_t writeGeneration_ = 0;
  Future<void> lastLocalWrite_;
  Future<void> setupChoiceReady_;
  int64_t sharingGeneration_ = 0;
  int64_t setupGeneration_ = 0;
  int vocabularyLevel_ = 1;
  std::map<std::string, Bucket> buckets_;
  std::optional<std::string> coverageDay_;
  std::optional<std::string> longCollectorDay_;
  std::map<std::string, ReportState> reports_;
  std::map<uint64_t, OpenFlow> openFlows_;
  uint64_t nextFlowToken_ = 1;
  std::map<std::string, std::set<std::string>> milestones_;
  std::map<std::string, WallTime> firstMilestoneAt_;
  std::optional<WallTime> firstRunStart_;
  bool firstRunDeferred_ = false;
  std::optional<std::pair<std::string, std::string>> firstRunAgent_;
  std::set<std::string> firstRunStages_;
  SetupFacts setupFacts_;
  std::map<ProductFlow, Finisher> openSetupFlows_;
  std::set<ProductFlow> missingSetupFlows_;
  bool setupShown_ = false;
  Timer flushTimer_;
  std::optional<Future<void>> flushing_;
  std::optional<MonoTime> lastFlushBegan_;
  Lifetime lifetime_;
};

}  // namespace corvane
