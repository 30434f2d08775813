// The one object through which the application calls the service's HTTP
// API. Local mode (desktop): the local daemon's endpoint, no token. Direct
// mode (viewer device): the configured API base address with bearer
// authentication and the environment header.
//
//   ApiClient api(nullptr, config, LocalDaemonTransport::detect(kLocalServiceUrl, env));
//   HttpResponse reply = co_await api.postJson("/api/x", body);
//   boost::json::value data = unwrapApiResponse(reply);   // or ApiException
//   MachineInventory inventory = co_await api.machines();
//
// Operations fall in the service's families: machines and account, sign-in
// approval, pairing and devices, and the documents other features own
// (desk, pets, agent messages, settings, store). Those that feed polls or
// background work answer a neutral value on any failure; the others raise
// ApiException for a failed envelope and pass on HttpFailure. Ids go into
// paths as one percent-encoded segment. UI loop only. The client may be
// destroyed while its calls are in flight (a configuration change replaces
// it): raw calls still finish, an inventory load fails as after an account
// change.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "app/api/form_data.h"
#include "app/auth/direct_auth.h"
#include "app/core/agent_message_leader.h"
#include "app/core/machine.h"
#include "app/device_log/dev_log_records.h"
#include "app/http/http_client.h"
#include "app/settings/config_store.h"
#include "app/ws/local_daemon_transport.h"
#include "ui/foundation/clock.h"

namespace corvane {

// A reply that is not a success envelope.
class ApiException : public std::runtime_error {
 public:
  ApiException(const std::string& message, std::optional<int> statusCode)
      : std::runtime_error(message), statusCode_(statusCode) {}
  std::string message() const { return what(); }
  std::optional<int> statusCode() const { return statusCode_; }

 private:
  std::optional<int> statusCode_;
};

// A success envelope whose data has the wrong shape for the operation.
class ApiTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kAdapterLocalHeader[] = "x-adapter-local";
inline constexpr char kAccountChangedWhileLoading[] = "Account changed while loading machines.";

// The account's machines, the shared ones the user added, and the shares
// offered but not added yet.
struct MachineInventory {
  std::vector<Machine> machines;
  // The daemon marked the list stale, or the shares listing never loaded
  // for this account.
  bool stale = false;
  std::vector<Machine> offeredShares;
};

struct PhoneSignInCode {
  std::string code;
  Duration ttl;
};

struct PairResult {
  boost::json::object body;  // the reply's object body, else empty
  int status = 0;
};

struct AppendDeviceKeyResult {
  std::optional<std::string> error;  // none on 200
  std::optional<DevLogHead> head;
};

struct DeviceKeys {
  std::string acct;
  boost::json::array entries;
  DevLogHead head;
};

struct DismissDevicesOptions {
  bool baseline = false;
  bool confirm = false;
  std::optional<std::string> pub;
  std::optional<std::vector<std::string>> pubs;
};

struct PostFormOptions {
  std::shared_ptr<HttpCancelToken> cancelToken;
  std::function<void(int64_t sent, int64_t total)> onSendProgress;
};

struct StoreReviewOptions {
  std::optional<std::string> body;
  int rating = 0;
  std::optional<std::string> title;
};

// How one operation's request differs from the client's defaults.
struct ApiCallOptions {
  bool local = false;  // x-adapter-local
  std::optional<Duration> receiveTimeout = std::nullopt;
  std::shared_ptr<HttpCancelToken> cancelToken = nullptr;
  std::optional<std::set<int>> routineStatuses = std::nullopt;  // logged as routine
};

class ApiClient {
 public:
  // Empty `directAuth` means local mode; `localTransport` may be empty.
  // `standardTransport` carries plain requests (a TCP transport by default).
  // `clock` times the shares listing's back-off and must outlive the client.
  ApiClient(std::shared_ptr<DirectAuth> directAuth, AppConfig config,
            std::shared_ptr<LocalDaemonTransport> localTransport,
            std::shared_ptr<HttpTransport> standardTransport = nullptr,
            const Clock& clock = SystemClock::instance());
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  bool localMode() const { return !directAuth_; }
  // Local mode with a transport whose private-pipe route cannot be used.
  bool phoneSignInUnavailable() const;
  // The shared HTTP client, built on first use: every status 200..599 is a
  // reply, 15 s to connect, 30 s to receive.
  HttpClient& http();
  // `path` relative to the base address.
  std::string urlFor(const std::string& path) const;

  // Raw replies, not unwrapped. 120 s to receive; x-adapter-local in local
  // mode only.
  Future<HttpResponse> postJson(std::string path, boost::json::object body,
                                std::shared_ptr<HttpCancelToken> cancelToken = nullptr);
  Future<HttpResponse> postForm(std::string path, const FormData& form, PostFormOptions options = {});
  // Defaults only; never x-adapter-local.
  Future<HttpResponse> superTabCall(std::string method, std::string path,
                                    std::optional<boost::json::value> body = std::nullopt);

  // Machines and account.
  //
  // The inventory: GET /api/machines, then the shares listing when it is due
  // (never loaded for this account, shares changed, or 300 s old) and no
  // back-off runs. A failing shares listing keeps the cached shares and
  // backs off 60 s, 120 s, then 300 s; a sign-in failure fails the call. An
  // account change during the load fails it with StateError
  // kAccountChangedWhileLoading; only the latest load updates the cache.
  Future<MachineInventory> machines();
  // The stale flag of the latest load.
  bool inventoryStale() const { return inventoryStale_; }
  // The user's shares changed: the next load lists them unless backing off.
  void sharesChanged() { ++sharesGeneration_; }
  // Forgets the previous account's inventory; its loads in flight fail.
  void resetAccountCache();
  Future<void> deleteMachine(std::string machineId);
  // The new name the service answered, if any.
  Future<std::optional<std::string>> renameMachine(std::string machineId, std::string name);
  Future<std::optional<boost::json::object>> me();
  Future<std::optional<boost::json::object>> updateMe(std::string name);

  // Sign-in approval, pairing and devices. "never fails" means any failure
  // gives the neutral value named.
  //
  // Never fails (none).
  Future<std::optional<PhoneSignInCode>> phoneSignInCode();
  Future<boost::json::object> signInLookup(std::string code);
  Future<void> approveSignIn(std::string code);
  Future<void> denySignIn(std::string code);
  // Not unwrapped; 60 s to receive; a 409 is routine for the log. Fails on
  // cancellation and network failures.
  Future<PairResult> pair(std::string code, std::shared_ptr<HttpCancelToken> cancelToken);
  // Never fails (none): the object body of a 200.
  Future<std::optional<boost::json::object>> daemonDevices();
  // Never fails (false).
  Future<bool> daemonDismissDevices(DismissDevicesOptions options);
  // None on success, else the service's error code or "HTTP_<status>";
  // "UNAVAILABLE" when the call failed.
  Future<std::optional<std::string>> daemonRemoveDevice(std::string pub);
  // None for 404; the object body of a 200; StateError "HTTP_<status>" else.
  Future<std::optional<boost::json::object>> daemonDeviceHistory();
  // Never fails (none). A 409 gives {"error": "OTHER_ACCOUNT"|"LOG_CHANGED"}.
  Future<std::optional<boost::json::object>> daemonRebaselineDevices(
      bool confirm, std::optional<boost::json::object> head = std::nullopt);
  // Never fails (none).
  Future<std::optional<DeviceKeys>> deviceKeys(int64_t since, std::optional<std::string> self = std::nullopt);
  Future<std::optional<AppendDeviceKeyResult>> appendDeviceKey(const DevLogEntry& entry);
  // Never fails (empty): the integer entries of `seen`.
  Future<std::map<std::string, int64_t>> deviceKeysSeen();
  // Never fails (empty); 5 s to receive.
  Future<boost::json::array> deviceAcks(int64_t since);
  Future<bool> postDeviceAck(const DevAck& ack);

  // Documents of other features. Each unwraps and passes failures on.
  //
  // None for 401 and 404.
  Future<std::optional<boost::json::object>> desk();
  Future<std::optional<boost::json::object>> deskOps(boost::json::array ops);
  Future<std::optional<boost::json::object>> zoo();
  Future<std::optional<boost::json::object>> zooOps(boost::json::array ops);
  // None for 404.
  Future<std::optional<boost::json::object>> readAgentMessageTabs();
  // A given leader wins over `clearLeader`, which sends a null leader.
  Future<boost::json::object> setAgentMessageTab(std::string tabId, bool clearLeader,
                                                 std::optional<AgentMessageLeader> leader);
  Future<boost::json::object> experimentalSettings();
  Future<boost::json::object> setExperimentalSetting(std::string accountId, std::string feature, bool enabled);
  // StateError "Feedback was not accepted" unless the data says accepted.
  Future<void> productUsageFeedback(std::string answer, std::string id);
  // Reads (5 s to receive) without `enabled`, sets with it.
  Future<boost::json::object> productUsageSettings(std::optional<bool> enabled = std::nullopt);
  Future<std::optional<boost::json::object>> storeReviews(std::string entryId);
  // Blank title and body are left out; the rating is always sent.
  Future<std::optional<boost::json::object>> putStoreReview(std::string entryId, StoreReviewOptions review);
  Future<void> deleteStoreReview(std::string entryId);
  Future<std::optional<boost::json::object>> storeRatings();

 private:
  Future<HttpResponse> call(std::string method, std::string path, std::optional<boost::json::value> body,
                            ApiCallOptions options);
  Future<HttpResponse> get(std::string path, ApiCallOptions options = {});
  bool sharesDue(MonoTime now) const;

  std::shared_ptr<DirectAuth> directAuth_;
  AppConfig config_;
  std::shared_ptr<LocalDaemonTransport> localTransport_;
  std::shared_ptr<HttpTransport> standardTransport_;
  const Clock& clock_;
  std::shared_ptr<HttpClient> http_;

  // Inventory state.
  bool inventoryStale_ = false;
  std::vector<Machine> sharedCache_;
  // Shared with the loads in flight, which fail once it moves on (also when
  // the client is destroyed) without touching the client.
  std::shared_ptr<int64_t> accountEpoch_ = std::make_shared<int64_t>(0);
  int64_t loadSeq_ = 0;
  std::optional<MonoTime> sharesFetchedAt_;
  int sharesFailures_ = 0;
  std::optional<MonoTime> sharesRetryAt_;
  int64_t sharesGeneration_ = 0;
  int64_t sharesGenerationLoaded_ = 0;
};

// The reply body as JSON when the reply declares a JSON content type.
std::optional<boost::json::value> replyJson(const HttpResponse& response);

// One path segment: everything but letters, digits and "-._~" is
// percent-encoded (also in query values).
std::string encodePathSegment(const std::string& text);

// A failure after which the user must sign in again: a DirectAuthException
// or AccessTokenFailure with its flag set, an HttpFailure with a 401 reply,
// or an ApiException with status 401.
bool needsSignInAgain(std::exception_ptr error);

// The envelope's `data` when `success` is exactly true (whatever the
// status); otherwise throws ApiException with `error.message` or
// "Request failed (<status>)". Only JSON content types count as envelopes.
boost::json::value unwrapApiResponse(const HttpResponse& response);

// One lower-case user text for a failed API call.
std::string describeApiError(std::exception_ptr error);
// True for 502/503/504 ApiExceptions and for connection errors and time-outs.
bool isTransientApiError(std::exception_ptr error);

}  // namespace corvane
