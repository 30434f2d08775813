#include "app/onboarding/phone_pairing.h"

#include <system_error>

#include "app/api/api_client.h"
#include "app/auth/cli_login.h"
#include "app/core/secure_random.h"
#include "app/core/text_units.h"
#include "app/http/http_client.h"
#include "app/state/app_notifier.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace {

unsigned char secureByte() {
  unsigned char b = 0;
  fillSecureRandom(std::span<unsigned char>(&b, 1));
  return b;
}

std::string pairedLabel(const boost::json::object& body) {
  if (const boost::json::value* l = body.if_contains("label"); l && l->is_string()) {
    const std::string_view trimmed = trimWhiteSpace(std::string_view(l->as_string()));
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return "phone";
}

}  // namespace

std::string newPhonePairCode(const RandomByte& next) {
  constexpr std::size_t kAlphabet = sizeof(kPhonePairAlphabet) - 1;
  static_assert(kAlphabet == 30);
  std::string code;
  while (code.size() < kPhonePairCodeLength) {
    const unsigned char b = next ? next() : secureByte();
    // 240 = 8 × 30: the bytes below it fall evenly on the alphabet.
    if (b >= 240) continue;
    code += kPhonePairAlphabet[b % kAlphabet];
  }
  return code;
}

std::string phonePairLink(const std::string& code, const std::string& email, const std::string& machineId,
                          const std::optional<std::string>& handoff, const std::string& webHost) {
  std::string link = "https://" + webHost + "/pair#e=" + encodeQueryComponent(email) +
                     "&m=" + encodeQueryComponent(machineId) + "&c=" + code;
  if (handoff) link += "&h=" + encodeQueryComponent(*handoff);
  return link;
}

std::string phoneAppDownloadLink(const std::string& webHost) { return "https://" + webHost + "/app"; }

std::string PhonePairAnswer::text() const {
  if (label) return "PhonePairAnswer.paired(" + *label + ")";
  return "failed(" + error.value_or("") + ")";
}

PhonePairAnswer phonePairAnswerOf(const PairResult& reply) {
  const boost::json::value* error = reply.body.if_contains("error");
  if (reply.status >= 200 && reply.status <= 299 && !error) return PhonePairAnswer::paired(pairedLabel(reply.body));
  if (reply.status == 404) return PhonePairAnswer::failed("PAIRING_UNAVAILABLE");
  if (error && error->is_string() && !error->as_string().empty()) {
    return PhonePairAnswer::failed(std::string(error->as_string()));
  }
  return PhonePairAnswer::failed("HTTP_" + std::to_string(reply.status));
}

PhonePairAnswer phonePairAnswerOfRelay(const boost::json::object& reply) {
  const boost::json::value* ok = reply.if_contains("ok");
  if (ok && ok->is_bool() && ok->as_bool()) return PhonePairAnswer::paired(pairedLabel(reply));
  const boost::json::value* error = reply.if_contains("error");
  if (!error) return PhonePairAnswer::failed("null");
  if (error->is_string()) {
    if (error->as_string() == "UNSUPPORTED") return PhonePairAnswer::failed("PAIRING_UNAVAILABLE");
    return PhonePairAnswer::failed(std::string(error->as_string()));
  }
  return PhonePairAnswer::failed(boost::json::serialize(*error));
}

std::string phonePairErrorOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HttpFailure& f) {
    switch (f.kind()) {
      case HttpFailureKind::connectionError:
        return "PAIRING_UNAVAILABLE";
      case HttpFailureKind::unknown:
        try {
          if (f.cause()) std::rethrow_exception(f.cause());
        } catch (const std::system_error&) {
          return "PAIRING_UNAVAILABLE";
        } catch (...) {
        }
        return "UNREACHABLE";
      case HttpFailureKind::connectTimeout:
      case HttpFailureKind::sendTimeout:
      case HttpFailureKind::receiveTimeout:
        return "TIMEOUT";
      default:
        return "UNREACHABLE";
    }
  } catch (...) {
    return "UNREACHABLE";
  }
}

std::string phonePairRelayErrorOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const WsRequestTimeout&) {
    return "PAIRING_UNAVAILABLE";
  } catch (const WsRequestFailure& f) {
    return f.error() == "UNSUPPORTED" ? "PAIRING_UNAVAILABLE" : f.error();
  } catch (...) {
    return "BACKEND_DOWN";
  }
}

PhonePairRequest phonePairOverDaemon(ApiClient& client) {
  ApiClient* api = &client;
  return [api](std::string code, std::shared_ptr<HttpCancelToken> cancel) -> Future<PhonePairAnswer> {
    ApiDevices devices(*api);
    auto asking = devices.pair(std::move(code), std::move(cancel));
    std::exception_ptr failed;
    try {
      PairResult reply = co_await asking;
      co_return phonePairAnswerOf(reply);
    } catch (...) {
      failed = std::current_exception();
    }
    co_return PhonePairAnswer::failed(phonePairErrorOf(failed));
  };
}

PhonePairRequest phonePairOverRelay(AppNotifier& app, std::string machineId) {
  AppNotifier* state = &app;
  return [state, machineId](std::string code, std::shared_ptr<HttpCancelToken> cancel) -> Future<PhonePairAnswer> {
    if (cancel && cancel->isCancelled()) co_return PhonePairAnswer::failed("CANCELLED");
    Completer<boost::json::object> first;
    HttpCancelSubscription onCancel;
    if (cancel) {
      onCancel = cancel->onCancel([first]() mutable {
        if (!first.isCompleted()) first.complete(boost::json::object{{"error", "CANCELLED"}});
      });
    }
    Future<boost::json::object> asking = state->pairPhone(machineId, std::move(code));
    asking.onComplete([asking, first]() mutable {
      if (!first.isCompleted()) completeFrom(first, asking);
    });
    try {
      auto answered = first.future();
      boost::json::object reply = co_await answered;
      co_return phonePairAnswerOfRelay(reply);
    } catch (...) {
      co_return PhonePairAnswer::failed(phonePairRelayErrorOf(std::current_exception()));
    }
  };
}

}  // namespace corvane
