// The experimental feature switches' transport over the HTTP API client.
//
//   ApiExperimentalSettingsTransport transport(api);
//   features.bind(accountId, &transport);
#pragma once

#include "app/api/api_documents.h"
#include "app/settings/experimental_features_store.h"

namespace corvane {

class ApiExperimentalSettingsTransport final : public ExperimentalSettingsTransport {
 public:
  // `client` must outlive this object.
  explicit ApiExperimentalSettingsTransport(ApiClient& client) : documents_(client) {}
  Future<boost::json::object> read() override { return documents_.experimentalSettings(); }
  Future<boost::json::object> write(std::string accountId, ExperimentalFeature feature, bool enabled) override {
    return documents_.setExperimentalSetting(std::move(accountId), std::string(experimentalFeatureWireKey(feature)),
                                             enabled);
  }

 private:
  ApiDocuments documents_;
};

}  // namespace corvane
