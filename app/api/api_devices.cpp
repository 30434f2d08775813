#include "app/api/api_devices.h"

#include <set>

#include "app/api/api_replies.h"
#include "app/core/json_rules.h"
#include "app/core/state_error.h"

namespace corvane {

namespace json = boost::json;
using api_internal::readCopyOfData;
using api_internal::readSuccess;
using json_rules::field;

namespace {

// `f`'s value, or `neutral` for any failure: these feed polls and retries.
template <class T>
Future<T> orNeutral(Future<T> f, T neutral) {
  std::optional<T> value;
  try {
    value = co_await f;
  } catch (...) {
  }
  co_return value ? std::move(*value) : std::move(neutral);
}

std::optional<json::object> objectBody(const HttpResponse& reply) {
  auto body = replyJson(reply);
  if (body && body->is_object()) return body->get_object();
  return std::nullopt;
}

std::string httpCode(int status) { return "HTTP_" + std::to_string(status); }

json::object codeBody(const std::string& code) {
  json::object body;
  body["code"] = code;
  return body;
}

// Readers of the replies; each takes the call in flight.

Future<std::optional<PhoneSignInCode>> readPhoneSignInCode(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  json::value data = unwrapApiResponse(reply);
  auto code = json_rules::nonEmptyString(field(data, "code"));
  if (!code) co_return std::nullopt;
  auto seconds = json_rules::integerIn(field(data, "expiresIn"), 1, INT64_MAX / 1000000000);
  co_return PhoneSignInCode{*code, seconds ? Duration(std::chrono::seconds(*seconds)) : Duration(60s)};
}

Future<PairResult> readPair(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  co_return PairResult{objectBody(reply).value_or(json::object()), reply.status};
}

Future<std::optional<json::object>> readObjectOf200(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  if (reply.status != 200) co_return std::nullopt;
  co_return objectBody(reply);
}

Future<bool> readIs200(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  co_return reply.status == 200;
}

Future<std::optional<std::string>> readRemoveError(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  if (reply.status == 200) co_return std::nullopt;
  if (auto object = objectBody(reply)) {
    if (auto error = json_rules::anyString(field(*object, "error"))) co_return error;
  }
  co_return httpCode(reply.status);
}

Future<std::optional<json::object>> readHistory(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  if (reply.status == 404) co_return std::nullopt;
  if (reply.status == 200) {
    if (auto object = objectBody(reply)) co_return object;
  }
  throw StateError(httpCode(reply.status));
}

Future<std::optional<json::object>> readRebaseline(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  auto object = objectBody(reply);
  if (reply.status == 409) {
    bool otherAccount = object && json_rules::anyString(field(*object, "error")) == "OTHER_ACCOUNT";
    json::object out;
    out["error"] = otherAccount ? "OTHER_ACCOUNT" : "LOG_CHANGED";
    co_return out;
  }
  if (reply.status == 200) co_return object;
  co_return std::nullopt;
}

Future<std::optional<DeviceKeys>> readDeviceKeys(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  if (reply.status != 200) co_return std::nullopt;
  json::value data = unwrapApiResponse(reply);
  auto acct = json_rules::anyString(field(data, "acct"));
  auto head = DevLogHead::fromJson(field(data, "head"));
  const json::array* entries = field(data, "entries").if_array();
  if (!acct || !head || !entries) co_return std::nullopt;
  co_return DeviceKeys{*acct, *entries, *head};
}

Future<std::optional<AppendDeviceKeyResult>> readAppend(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  auto object = objectBody(reply);
  if (!object) co_return std::nullopt;
  AppendDeviceKeyResult result;
  const json::value& data = field(*object, "data");
  if (data.is_object()) result.head = DevLogHead::fromJson(field(data, "head"));
  if (reply.status != 200) {
    result.error = json_rules::anyString(field(field(*object, "error"), "code")).value_or(httpCode(reply.status));
  }
  co_return result;
}

Future<std::map<std::string, int64_t>> readSeen(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  std::map<std::string, int64_t> seen;
  if (reply.status != 200) co_return seen;
  json::value data = unwrapApiResponse(reply);
  if (const json::object* entries = field(data, "seen").if_object()) {
    for (const auto& [key, value] : *entries) {
      if (auto at = json_rules::integerIn(value, INT64_MIN, INT64_MAX)) seen[std::string(key)] = *at;
    }
  }
  co_return seen;
}

Future<json::array> readAcks(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  if (reply.status != 200) co_return json::array();
  json::value data = unwrapApiResponse(reply);
  if (const json::array* acks = field(data, "acks").if_array()) co_return *acks;
  co_return json::array();
}

}  // namespace

Future<std::optional<PhoneSignInCode>> ApiDevices::phoneSignInCode() {
  return orNeutral(
      readPhoneSignInCode(client_.call("POST", "/api/auth/handoff", json::value(json::object()), {.local = true})),
      std::optional<PhoneSignInCode>());
}

Future<json::object> ApiDevices::signInLookup(std::string code) {
  return readCopyOfData(client_.call("POST", "/api/auth/qr/lookup", json::value(codeBody(code)), {.local = true}));
}

Future<void> ApiDevices::approveSignIn(std::string code) {
  return readSuccess(client_.call("POST", "/api/auth/qr/approve", json::value(codeBody(code)), {.local = true}));
}

Future<void> ApiDevices::denySignIn(std::string code) {
  return readSuccess(client_.call("POST", "/api/auth/qr/deny", json::value(codeBody(code)), {.local = true}));
}

Future<PairResult> ApiDevices::pair(std::string code, std::shared_ptr<HttpCancelToken> cancelToken) {
  return readPair(client_.call("POST", "/api/pair", json::value(codeBody(code)),
                       {.local = true,
                        .receiveTimeout = 60s,
                        .cancelToken = std::move(cancelToken),
                        .routineStatuses = std::set<int>{409}}));
}

Future<std::optional<json::object>> ApiDevices::daemonDevices() {
  return orNeutral(readObjectOf200(client_.get("/api/devices")), std::optional<json::object>());
}

Future<bool> ApiDevices::daemonDismissDevices(DismissDevicesOptions options) {
  json::object body;
  if (options.pub) body["pub"] = *options.pub;
  if (options.pubs) {
    json::array pubs;
    for (const auto& p : *options.pubs) pubs.emplace_back(p);
    body["pubs"] = std::move(pubs);
  }
  if (options.baseline) body["baseline"] = true;
  if (options.confirm) body["confirm"] = true;
  return orNeutral(
      readIs200(client_.call("POST", "/api/devices/dismiss", json::value(std::move(body)), {.local = true})), false);
}

Future<std::optional<std::string>> ApiDevices::daemonRemoveDevice(std::string pub) {
  json::object body;
  body["pub"] = pub;
  return orNeutral(
      readRemoveError(client_.call("POST", "/api/devices/remove", json::value(std::move(body)), {.local = true})),
      std::optional<std::string>("UNAVAILABLE"));
}

Future<std::optional<json::object>> ApiDevices::daemonDeviceHistory() {
  return readHistory(client_.get("/api/devices/history", {.local = true}));
}

Future<std::optional<json::object>> ApiDevices::daemonRebaselineDevices(bool confirm,
                                                                        std::optional<json::object> head) {
  json::object body;
  body["confirm"] = confirm;
  if (head) body["head"] = *head;
  return orNeutral(
      readRebaseline(client_.call("POST", "/api/devices/rebaseline", json::value(std::move(body)), {.local = true})),
      std::optional<json::object>());
}

Future<std::optional<DeviceKeys>> ApiDevices::deviceKeys(int64_t since, std::optional<std::string> self) {
  std::string path = "/api/device-keys?since=" + std::to_string(since);
  if (self) path += "&self=" + encodePathSegment(*self);
  return orNeutral(readDeviceKeys(client_.get(std::move(path))), std::optional<DeviceKeys>());
}

Future<std::optional<AppendDeviceKeyResult>> ApiDevices::appendDeviceKey(const DevLogEntry& entry) {
  json::object body;
  body["entry"] = entry.toJson();
  return orNeutral(readAppend(client_.call("POST", "/api/device-keys", json::value(std::move(body)), {})),
                   std::optional<AppendDeviceKeyResult>());
}

Future<std::map<std::string, int64_t>> ApiDevices::deviceKeysSeen() {
  return orNeutral(readSeen(client_.get("/api/device-keys/seen")), std::map<std::string, int64_t>());
}

Future<json::array> ApiDevices::deviceAcks(int64_t since) {
  return orNeutral(
      readAcks(client_.get("/api/device-keys/acks?since=" + std::to_string(since), {.receiveTimeout = 5s})),
      json::array());
}

Future<bool> ApiDevices::postDeviceAck(const DevAck& ack) {
  json::object body;
  body["ack"] = ack.toJson();
  return orNeutral(readIs200(client_.call("POST", "/api/device-keys/acks", json::value(std::move(body)), {})), false);
}

}  // namespace corvane
