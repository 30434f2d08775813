// A test double of the Corvane service's HTTP API on loopback: bearer
// checks that answer 401, token refresh, the reply envelope, the machine,
// account, device and pairing calls, replies scripted per path (status,
// body, delay, retry-after), and a record of every request received.
//
//   FakeService service;                        // 127.0.0.1, ephemeral port
//   service.setMachines(json::array{{{"machineId", "m1"}}});
//   service.script("GET", "/api/corvane-shares", ServiceReply::error(503, "DOWN", "Try later"));
//   ... call service.baseUrl() with "authorization: Bearer " + service.accessToken() ...
//   EXPECT_EQ(service.receivedFor("GET", "/api/machines").size(), 1u);
//
// It runs on its own thread; every method is thread-safe. Never listens
// beyond loopback.
#pragma once

#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::fake {

namespace json = boost::json;

struct ServiceReply {
  int status = 200;  // any of 200..599
  std::string body;
  std::string contentType = "application/json";
  std::chrono::milliseconds delay{0};  // real time, on the service's thread
  std::optional<std::string> retryAfter;

  // {"success": true, "data": data}
  static ServiceReply data(json::value data, int status = 200);
  // {"success": false, "error": {"code", "message"}}
  static ServiceReply error(int status, std::string code, std::string message);
  static ServiceReply raw(int status, std::string body, std::string contentType = "text/plain");
  ServiceReply after(std::chrono::milliseconds d) && {
    delay = d;
    return std::move(*this);
  }
  ServiceReply withRetryAfter(std::string seconds) && {
    retryAfter = std::move(seconds);
    return std::move(*this);
  }
};

struct ReceivedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // without "?"
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  std::optional<std::string> header(const std::string& lowerCaseName) const;
  // The body as JSON; null when it is not JSON.
  json::value json() const;
};

class FakeService {
 public:
  struct Options {
    // Every call but the refresh needs "authorization: Bearer <access token>".
    bool requireBearer = true;
    std::string accessToken = "access-1";
    std::string refreshToken = "refresh-1";
    int64_t expiresIn = 3600;
  };

  FakeService();
  explicit FakeService(Options options);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const;

  // Replies for a method and path, taken in order; the last one stays.
  // Scripts win over the built-in calls (the bearer check still runs first).
  void script(const std::string& method, const std::string& path, ServiceReply reply);
  void clearScripts();

  // Built-in state of GET /api/machines, GET /api/corvane-shares and
  // GET /api/auth/me.
  void setMachines(json::array machines, json::array sharedMachines = {}, bool stale = false);
  void setShares(json::array machines);
  void setMe(json::object me);

  // Tokens. A refresh with the current refresh token issues "access-N" and
  // "refresh-N"; any other refresh token gets 401 REFRESH_TOKEN_INVALID.
  std::string accessToken() const;
  std::string refreshToken() const;
  // The current access token stops being accepted (as if it expired).
  void revokeAccessToken();
  size_t refreshCount() const;

  // Extra routes consulted after the scripts and before the built-in
  // calls; a handler answers none for requests it does not serve. Runs on
  // the service's thread with its lock held.
  using Route = std::function<std::optional<ServiceReply>(const ReceivedRequest&)>;
  void addRoutes(Route route);

  std::vector<ReceivedRequest> received() const;
  std::vector<ReceivedRequest> receivedFor(const std::string& method, const std::string& path) const;

  struct Impl;

 private:
  Options options_;
  int port_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::fake
