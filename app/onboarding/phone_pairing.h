// Pairing a phone with a computer of the account: the one-time pair code,
// the link the QR code carries, and the two ways of asking a daemon whether
// a phone presented the code (this computer's daemon over HTTP, another
// machine's over its connection). A request never fails for a transport
// failure: it answers with an error code instead.
//
//   PhonePairRequest pair = phonePairOverDaemon(app.api());
//   PhonePairAnswer a = co_await pair(newPhonePairCode(), token);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/json.hpp>

#include "app/api/api_devices.h"
#include "app/http/http_cancel_token.h"
#include "ui/foundation/future.h"

namespace corvane {

class ApiClient;
class AppNotifier;

// Capitals without I, L, O and U, then 2 to 9.
inline constexpr char kPhonePairAlphabet[] = "ABCDEFGHJKMNPQRSTVWXYZ23456789";
inline constexpr std::size_t kPhonePairCodeLength = 16;

// One random byte a draw; the default draws secure random bytes.
using RandomByte = std::function<unsigned char()>;
std::string newPhonePairCode(const RandomByte& next = {});

// https://<host>/pair#e=<email>&m=<machine>&c=<code>[&h=<handoff>]
std::string phonePairLink(const std::string& code, const std::string& email, const std::string& machineId,
                          const std::optional<std::string>& handoff, const std::string& webHost);
// The phone app's download page on the same host.
std::string phoneAppDownloadLink(const std::string& webHost);

struct PhonePairAnswer {
  std::optional<std::string> label;  // paired
  std::optional<std::string> error;  // failed
  static PhonePairAnswer paired(std::string l) { return {std::move(l), std::nullopt}; }
  static PhonePairAnswer failed(std::string e) { return {std::nullopt, std::move(e)}; }
  std::string text() const;
};

using PhonePairRequest =
    std::function<Future<PhonePairAnswer>(std::string code, std::shared_ptr<HttpCancelToken> cancel)>;

PhonePairRequest phonePairOverDaemon(ApiClient& client);
PhonePairRequest phonePairOverRelay(AppNotifier& app, std::string machineId);

// The answer of the local daemon's reply, and of a remote daemon's.
PhonePairAnswer phonePairAnswerOf(const PairResult& reply);
PhonePairAnswer phonePairAnswerOfRelay(const boost::json::object& reply);
// The error code for a failed local request (an HttpFailure, or any other
// failure of the client).
std::string phonePairErrorOf(std::exception_ptr failure);
// The error code for a failed remote request.
std::string phonePairRelayErrorOf(std::exception_ptr failure);

}  // namespace corvane
