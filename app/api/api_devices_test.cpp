#include <gtest/gtest.h>

#include <set>

#include "app/api/api_devices.h"
#include "app/api/api_test_support.h"
#include "app/api/http_log.h"
#include "app/core/state_error.h"

namespace corvane {
namespace {

namespace json = boost::json;
using testing::jsonReply;
using testing::ScriptedTransport;
using testing::textReply;

struct ScriptedApi {
  FakeLoop loop;
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  ApiClient api{nullptr, AppConfig{}, nullptr, transport, loop.clock()};
  ApiDevices devices{api};
  void answer(HttpResponse r) { transport->replies = {std::move(r)}; }
  template <class T>
  const Future<T>& run(const Future<T>& f) {
    loop.runUntilIdle();
    return f;
  }
  const HttpRequest& last() const { return transport->seen.back(); }
};

TEST(ApiDevices, PhoneSignInCode) {
  struct Case {
    const char* name;
    HttpResponse reply;
    std::optional<std::string> code;
    Duration ttl;
  };
  const Case cases[] = {
      {"lifetime given", jsonReply(200, R"({"success":true,"data":{"code":"K1","expiresIn":120}})"), "K1", 120s},
      {"lifetime 0", jsonReply(200, R"({"success":true,"data":{"code":"K1","expiresIn":0}})"), "K1", 60s},
      {"negative lifetime", jsonReply(200, R"({"success":true,"data":{"code":"K1","expiresIn":-5}})"), "K1", 60s},
      {"lifetime as text", jsonReply(200, R"({"success":true,"data":{"code":"K1","expiresIn":"90"}})"), "K1", 60s},
      {"empty code", jsonReply(200, R"({"success":true,"data":{"code":"","expiresIn":90}})"), std::nullopt, 0s},
      {"failed envelope", jsonReply(500, R"({"success":false})"), std::nullopt, 0s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedApi f;
    f.answer(c.reply);
    auto code = f.run(f.devices.phoneSignInCode()).value();
    ASSERT_EQ(code.has_value(), c.code.has_value());
    if (code) {
      EXPECT_EQ(code->code, *c.code);
      EXPECT_EQ(code->ttl, c.ttl);
    }
    EXPECT_EQ(f.last().header(kAdapterLocalHeader), "1");
  }
}

TEST(ApiDevices, RemoveDevice) {
  struct Case {
    const char* name;
    std::optional<HttpResponse> reply;  // none: the connection fails
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"removed", jsonReply(200, "{}"), std::nullopt},
      {"refusal with a text error", jsonReply(403, R"({"error":"NOT_OWNER"})"), "NOT_OWNER"},
      {"refusal with another error", jsonReply(403, R"({"error":{"code":"X"}})"), "HTTP_403"},
      {"text body", textReply(502, "Bad gateway"), "HTTP_502"},
      {"connection error", std::nullopt, "UNAVAILABLE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedApi f;
    if (c.reply) {
      f.answer(*c.reply);
    } else {
      f.transport->failure = HttpFailureKind::connectionError;
    }
    EXPECT_EQ(f.run(f.devices.daemonRemoveDevice("PUB=")).value(), c.result);
    EXPECT_EQ(f.last().body, R"({"pub":"PUB="})");
  }
}

TEST(ApiDevices, RebaselineAndHistory) {
  struct Case {
    const char* name;
    HttpResponse reply;
    std::optional<std::string> rebaseline;  // serialized result
    std::optional<std::string> history;     // serialized result, or "raises HTTP_<n>"
  };
  const Case cases[] = {
      {"409 with a text body", textReply(409, "conflict"), R"({"error":"LOG_CHANGED"})", "raises HTTP_409"},
      {"409 other account", jsonReply(409, R"({"error":"OTHER_ACCOUNT"})"), R"({"error":"OTHER_ACCOUNT"})",
       "raises HTTP_409"},
      {"200 object", jsonReply(200, R"({"added":[]})"), R"({"added":[]})", R"({"added":[]})"},
      {"200 not an object", jsonReply(200, "[]"), std::nullopt, "raises HTTP_200"},
      {"404", jsonReply(404, "{}"), std::nullopt, std::nullopt},
      {"500", jsonReply(500, R"({"error":"x"})"), std::nullopt, "raises HTTP_500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedApi f;
    f.answer(c.reply);
    auto rebaselined = f.run(f.devices.daemonRebaselineDevices(true, json::object{{"seq", 2}}));
    EXPECT_EQ(rebaselined.value() ? std::optional(json::serialize(*rebaselined.value())) : std::nullopt, c.rebaseline);
    EXPECT_EQ(f.last().body, R"({"confirm":true,"head":{"seq":2}})");
    auto history = f.run(f.devices.daemonDeviceHistory());
    std::optional<std::string> got;
    try {
      auto h = history.value();
      if (h) got = json::serialize(*h);
    } catch (const StateError& e) {
      got = std::string("raises ") + e.what();
    }
    EXPECT_EQ(got, c.history);
  }
}

TEST(ApiDevices, DeviceKeyLog) {
  ScriptedApi f;
  f.answer(jsonReply(200, R"({"success":true,"data":{"seen":{"a":5,"b":"6","c":1.5,"d":-2}}})"));
  EXPECT_EQ(f.run(f.devices.deviceKeysSeen()).value(), (std::map<std::string, int64_t>{{"a", 5}, {"d", -2}}));

  f.answer(jsonReply(409, R"({"success":false,"error":{"code":"FORK"},"data":{"head":{"seq":3,"hash":"h3"}}})"));
  auto appended = f.run(f.devices.appendDeviceKey(DevLogEntry{})).value();
  ASSERT_TRUE(appended);
  EXPECT_EQ(appended->error, "FORK");
  EXPECT_EQ(appended->head, (DevLogHead{3, "h3"}));
  f.answer(jsonReply(500, R"({"success":false})"));
  appended = f.run(f.devices.appendDeviceKey(DevLogEntry{})).value();
  EXPECT_EQ(appended->error, "HTTP_500");
  EXPECT_FALSE(appended->head);
  f.answer(textReply(200, "ok"));
  EXPECT_FALSE(f.run(f.devices.appendDeviceKey(DevLogEntry{})).value());

  f.answer(jsonReply(200, R"({"success":true,"data":{"acct":"A","head":{"seq":0,"hash":"z"},"entries":[{"x":1}]}})"));
  auto keys = f.run(f.devices.deviceKeys(4, "ab+/cd==")).value();
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->acct, "A");
  EXPECT_EQ(keys->entries.size(), 1u);
  EXPECT_EQ(f.last().url, "http://127.0.0.1:18473/api/device-keys?since=4&self=ab%2B%2Fcd%3D%3D");
  f.answer(jsonReply(200, R"({"success":true,"data":{"acct":"A","head":{"seq":-1,"hash":"z"},"entries":[]}})"));
  EXPECT_FALSE(f.run(f.devices.deviceKeys(0)).value());

  f.answer(jsonReply(200, R"({"success":true,"data":{"acks":[{"v":1}]}})"));
  EXPECT_EQ(f.run(f.devices.deviceAcks(7)).value().size(), 1u);
  EXPECT_EQ(f.last().receiveTimeout, Duration(5s));
  f.transport->failure = HttpFailureKind::receiveTimeout;
  EXPECT_TRUE(f.run(f.devices.deviceAcks(7)).value().empty());
  EXPECT_FALSE(f.run(f.devices.postDeviceAck(DevAck{})).value());
  EXPECT_FALSE(f.run(f.devices.daemonDevices()).value());
  EXPECT_FALSE(f.run(f.devices.daemonDismissDevices({})).value());
}

TEST(ApiDevices, DismissBodies) {
  struct Case {
    DismissDevicesOptions options;
    const char* body;
  };
  const Case cases[] = {
      {{}, "{}"},
      {{.baseline = true, .confirm = false, .pub = "K", .pubs = std::nullopt}, R"({"pub":"K","baseline":true})"},
      {{.baseline = false, .confirm = true, .pub = std::nullopt, .pubs = std::vector<std::string>{"A", "B"}},
       R"({"pubs":["A","B"],"confirm":true})"},
  };
  for (const auto& c : cases) {
    ScriptedApi f;
    f.answer(jsonReply(200, "{}"));
    EXPECT_TRUE(f.run(f.devices.daemonDismissDevices(c.options)).value());
    EXPECT_EQ(f.last().body, c.body);
  }
}

TEST(ApiDevices, SignInApprovalRaises) {
  ScriptedApi f;
  f.answer(jsonReply(200, R"({"success":true,"data":{"label":"Phone"}})"));
  EXPECT_EQ(f.run(f.devices.signInLookup("C-1")).value().at("label"), "Phone");
  EXPECT_EQ(f.last().body, R"({"code":"C-1"})");
  f.answer(jsonReply(410, R"({"success":false,"error":{"code":"EXPIRED","message":"The code expired."}})"));
  using Op = Future<void> (ApiDevices::*)(std::string);
  for (Op op : {Op(&ApiDevices::approveSignIn), Op(&ApiDevices::denySignIn)}) {
    auto done = f.run((f.devices.*op)("C-1"));
    EXPECT_EQ(describeApiError(done.error()), "The code expired.");
  }
  EXPECT_EQ(f.transport->seen[1].url, "http://127.0.0.1:18473/api/auth/qr/approve");
  EXPECT_EQ(f.transport->seen[2].url, "http://127.0.0.1:18473/api/auth/qr/deny");
}

TEST(ApiDevices, PairIsNotUnwrappedAndLogs409AsRoutine) {
  ScriptedApi f;
  f.answer(textReply(409, "taken"));
  PairResult result = f.run(f.devices.pair("123456", nullptr)).value();
  EXPECT_EQ(result.status, 409);
  EXPECT_TRUE(result.body.empty());
  const HttpRequest& sent = f.last();
  EXPECT_EQ(sent.receiveTimeout, Duration(60s));
  EXPECT_EQ(sent.header(kAdapterLocalHeader), "1");
  EXPECT_EQ(std::any_cast<std::set<int>>(sent.extras.at(kLogRoutineStatusesExtra)), std::set<int>{409});
  f.answer(jsonReply(200, R"({"paired":true})"));
  EXPECT_EQ(f.run(f.devices.pair("123456", nullptr)).value().body.at("paired"), true);
  f.transport->failure = HttpFailureKind::connectionError;
  EXPECT_TRUE(f.run(f.devices.pair("123456", nullptr)).error());
}

}  // namespace
}  // namespace corvane
