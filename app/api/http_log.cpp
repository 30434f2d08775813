#include "app/api/http_log.h"

#include <set>

#include "app/logging/app_log.h"
#include "app/logging/log_redaction.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace {

class HttpLogInterceptor final : public HttpInterceptor {
 public:
  void onRequest(HttpRequest& request) override { request.extras[kLogStartedAtExtra] = Loop::current().clock().now(); }

  void onResponse(const HttpRequest& request, HttpResponse& response) override {
    bool unexpected = response.status < 200 || response.status > 299;
    auto routine = request.extras.find(kLogRoutineStatusesExtra);
    if (unexpected && routine != request.extras.end()) {
      if (const auto* set = std::any_cast<std::set<int>>(&routine->second)) unexpected = !set->contains(response.status);
    }
    std::string text = line(request) + " → " + std::to_string(response.status) + took(request);
    if (unexpected) {
      appLog().warn("api", text);
    } else {
      appLog().debug("api", text);
    }
  }

  void onFailure(const HttpRequest& request, const HttpFailure& failure) override {
    std::string error = *failure.what() ? failure.what() : httpFailureKindName(failure.kind());
    appLog().warn("api", line(request) + " → failed" + took(request), redactSecretsInText(error));
  }

 private:
  static std::string line(const HttpRequest& request) { return redactSecretsInText(request.method + " " + request.url); }
  static std::string took(const HttpRequest& request) {
    auto it = request.extras.find(kLogStartedAtExtra);
    if (it == request.extras.end()) return "";
    const auto* start = std::any_cast<MonoTime>(&it->second);
    if (!start) return "";
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Loop::current().clock().now() - *start).count();
    return " (" + std::to_string(ms) + "ms)";
  }
};

}  // namespace

HttpClient& attachHttpLog(HttpClient& client) {
  client.addInterceptor(std::make_shared<HttpLogInterceptor>());
  return client;
}

}  // namespace corvane
