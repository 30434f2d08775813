#include "app/api/api_documents.h"

#include <set>

#include "app/api/api_replies.h"
#include "app/core/json_rules.h"
#include "app/core/state_error.h"
#include "app/core/text_units.h"

namespace corvane {

namespace json = boost::json;
using api_internal::readCopyOfData;
using api_internal::readSuccess;
using json_rules::field;

namespace {

// None for the statuses given; otherwise the unwrapped data when it is an object.
Future<std::optional<json::object>> readDocument(Future<HttpResponse> pending, std::set<int> emptyStatuses) {
  HttpResponse reply = co_await pending;
  if (emptyStatuses.contains(reply.status)) co_return std::nullopt;
  co_return api_internal::objectOrNone(unwrapApiResponse(reply));
}

Future<void> readFeedback(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  json::value data = unwrapApiResponse(reply);
  if (!json_rules::isTrue(field(data, "accepted"))) throw StateError("Feedback was not accepted");
}

json::object opsBody(json::array ops) {
  json::object body;
  body["ops"] = std::move(ops);
  return body;
}

std::string storePath(const std::string& entryId, const char* tail) {
  return "/api/store/corvanes/" + encodePathSegment(entryId) + tail;
}

}  // namespace

Future<std::optional<json::object>> ApiDocuments::desk() { return readDocument(client_.get("/api/desk"), {401, 404}); }

Future<std::optional<json::object>> ApiDocuments::deskOps(json::array ops) {
  return readDocument(client_.call("POST", "/api/desk/ops", json::value(opsBody(std::move(ops))), {.local = true}),
                      {401, 404});
}

Future<std::optional<json::object>> ApiDocuments::zoo() { return readDocument(client_.get("/api/zoo"), {401, 404}); }

Future<std::optional<json::object>> ApiDocuments::zooOps(json::array ops) {
  return readDocument(client_.call("POST", "/api/zoo/ops", json::value(opsBody(std::move(ops))), {.local = true}),
                      {401, 404});
}

Future<std::optional<json::object>> ApiDocuments::readAgentMessageTabs() {
  return readDocument(client_.get("/api/agent-messages"), {404});
}

Future<json::object> ApiDocuments::setAgentMessageTab(std::string tabId, bool clearLeader,
                                                   std::optional<AgentMessageLeader> leader) {
  json::object body;
  if (leader) {
    body["leader"] = leader->toJson();
  } else if (clearLeader) {
    body["leader"] = nullptr;
  }
  return readCopyOfData(client_.call("PATCH", "/api/agent-messages/tabs/" + encodePathSegment(tabId),
                             json::value(std::move(body)), {.local = true}));
}

Future<json::object> ApiDocuments::experimentalSettings() {
  return readCopyOfData(client_.get("/api/experimental-settings"));
}

Future<json::object> ApiDocuments::setExperimentalSetting(std::string accountId, std::string feature, bool enabled) {
  json::object body;
  body["accountId"] = accountId;
  body["feature"] = feature;
  body["enabled"] = enabled;
  return readCopyOfData(
      client_.call("PATCH", "/api/experimental-settings", json::value(std::move(body)), {.local = true}));
}

Future<void> ApiDocuments::productUsageFeedback(std::string answer, std::string id) {
  json::object body;
  body["answer"] = answer;
  body["id"] = id;
  return readFeedback(
      client_.call("POST", "/api/product-usage/feedback", json::value(std::move(body)), {.local = true}));
}

Future<json::object> ApiDocuments::productUsageSettings(std::optional<bool> enabled) {
  if (!enabled) return readCopyOfData(client_.get("/api/product-usage/settings", {.receiveTimeout = 5s}));
  json::object body;
  body["enabled"] = *enabled;
  return readCopyOfData(
      client_.call("POST", "/api/product-usage/settings", json::value(std::move(body)), {.local = true}));
}

Future<std::optional<json::object>> ApiDocuments::storeReviews(std::string entryId) {
  return readDocument(client_.get(storePath(entryId, "/reviews")), {});
}

Future<std::optional<json::object>> ApiDocuments::putStoreReview(std::string entryId, StoreReviewOptions review) {
  json::object body;
  body["rating"] = review.rating;
  if (review.title) {
    std::string title(trimWhiteSpace(*review.title));
    if (!title.empty()) body["title"] = title;
  }
  if (review.body) {
    std::string text(trimWhiteSpace(*review.body));
    if (!text.empty()) body["body"] = text;
  }
  return readDocument(client_.call("PUT", storePath(entryId, "/review"), json::value(std::move(body)), {.local = true}),
                      {});
}

Future<void> ApiDocuments::deleteStoreReview(std::string entryId) {
  return readSuccess(client_.call("DELETE", storePath(entryId, "/review"), std::nullopt, {.local = true}));
}

Future<std::optional<json::object>> ApiDocuments::storeRatings() {
  return readDocument(client_.get("/api/store/ratings"), {});
}

}  // namespace corvane
