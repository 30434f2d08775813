// The family of API operations on documents that other features own: desk,
// pets, agent messages, feature switches, product-usage settings and
// feedback, store reviews.
//
//   ApiDocuments documents(api);
//   std::optional<boost::json::object> desk = co_await documents.desk();
//
// Each unwraps and passes failures on. UI loop only; must not outlive its
// client.
#pragma once

#include <optional>
#include <string>

#include <boost/json.hpp>

#include "app/api/api_client.h"
#include "app/core/agent_message_leader.h"

namespace corvane {

struct StoreReviewOptions {
  std::optional<std::string> body;
  int rating = 0;
  std::optional<std::string> title;
};

class ApiDocuments {
 public:
  explicit ApiDocuments(ApiClient& client) : client_(client) {}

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
  ApiClient& client_;
};

}  // namespace corvane
