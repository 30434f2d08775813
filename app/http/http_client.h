// HTTP client with ordered interceptors and a pluggable transport.
//
//   HttpClient client(std::make_shared<TcpHttpTransport>());
//   client.addInterceptor(logging);
//   HttpRequest r{.url = "http://127.0.0.1:18473/api/status"};
//   r.receiveTimeout = 400ms;
//   HttpResponse res = co_await client.send(std::move(r));   // 2xx or HttpFailure
//
// Request interceptors run in the order added, response and failure
// interceptors too. Time-outs run on the UI loop's clock. A request with a
// cancel token fails with kind cancelled as soon as the token is cancelled.
// Calls in flight keep the transport and the interceptors alive, so the
// client may be destroyed before they finish.
#pragma once

#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/http/http_cancel_token.h"
#include "app/platform/failure.h"
#include "ui/foundation/future.h"

namespace corvane {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  std::optional<Duration> connectTimeout;
  std::optional<Duration> sendTimeout;
  std::optional<Duration> receiveTimeout;
  // Values interceptors hand each other (a start time, routine statuses).
  std::map<std::string, std::any> extras;
  // Shared by the copies of a request (a repeated request is cancelled too).
  std::shared_ptr<HttpCancelToken> cancelToken;
  // Bytes of the body sent so far and the body's size. Transports that
  // write in steps call it on the UI loop as they go; the client reports
  // the whole body once the reply has come unless the transport already
  // did, and nothing after a cancel.
  std::function<void(int64_t sent, int64_t total)> onSendProgress;
  // The longest reply body accepted; a longer one (announced or as it
  // arrives) fails the request. None: the transport's own limit.
  std::optional<uint64_t> maxBodyBytes;
  // Bytes of the reply body received so far, on the UI loop as they arrive.
  std::function<void(int64_t received)> onReceiveProgress;

  // The first header of that name, any case.
  std::optional<std::string> header(const std::string& name) const;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;
  std::optional<std::string> header(const std::string& name) const;
};

enum class HttpFailureKind { connectTimeout, sendTimeout, receiveTimeout, badResponse, connectionError, badCertificate, cancelled, unknown };

const char* httpFailureKindName(HttpFailureKind kind);

class HttpFailure : public Failure {
 public:
  HttpFailure(HttpFailureKind kind, const std::string& message, HttpRequest request,
              std::optional<HttpResponse> response = std::nullopt, std::exception_ptr cause = nullptr)
      : Failure(message),
        kind_(kind),
        request_(std::move(request)),
        response_(std::move(response)),
        cause_(std::move(cause)) {}
  HttpFailureKind kind() const { return kind_; }
  const HttpRequest& request() const { return request_; }
  const std::optional<HttpResponse>& response() const { return response_; }
  std::exception_ptr cause() const { return cause_; }

  // Connection errors and time-outs.
  bool transient() const override;
  // Every call of this application goes to the service's API, mostly
  // through the local daemon, so the texts name the local service. They
  // begin in lower case: callers embed them.
  std::string userText() const override;

 private:
  HttpFailureKind kind_;
  HttpRequest request_;
  std::optional<HttpResponse> response_;
  std::exception_ptr cause_;
};

// Sends one request and answers the response whatever its status. Fails
// with HttpFailure (time-outs, connection errors, malformed answers). A
// transport may watch the request's cancel token to drop its work early;
// the client fails the request with kind cancelled either way.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual Future<HttpResponse> fetch(const HttpRequest& request) = 0;
  virtual void close(bool /*force*/) {}
};

class HttpInterceptor {
 public:
  virtual ~HttpInterceptor() = default;
  virtual void onRequest(HttpRequest& /*request*/) {}
  virtual void onResponse(const HttpRequest& /*request*/, HttpResponse& /*response*/) {}
  virtual void onFailure(const HttpRequest& /*request*/, const HttpFailure& /*failure*/) {}
  // Asynchronous forms of the steps, for interceptors that wait (a token,
  // a repeated request); by default they run the steps above. A failure
  // thrown here fails the request and reaches the caller.
  virtual Future<void> onRequestAsync(HttpRequest& request) {
    onRequest(request);
    Completer<void> done;
    done.complete();
    return done.future();
  }
  virtual Future<HttpResponse> onResponseAsync(const HttpRequest& request, HttpResponse response) {
    onResponse(request, response);
    return Future<HttpResponse>::ready(std::move(response));
  }
};

struct HttpClientOptions {
  std::optional<Duration> connectTimeout;
  std::optional<Duration> sendTimeout;
  std::optional<Duration> receiveTimeout;
  // Statuses that arrive as replies; any other fails with kind badResponse.
  int minStatus = 200;
  int maxStatus = 299;
};

class HttpClient {
 public:
  struct Core;

  // Sends through a client without keeping it alive: while the client or
  // one of its calls lives; afterwards fails with kind cancelled. For an
  // interceptor that repeats requests through the client it sits in.
  class Handle {
   public:
    Future<HttpResponse> send(HttpRequest request) const;

   private:
    friend class HttpClient;
    explicit Handle(std::weak_ptr<Core> core) : core_(std::move(core)) {}
    std::weak_ptr<Core> core_;
  };

  explicit HttpClient(std::shared_ptr<HttpTransport> transport, HttpClientOptions options = {});

  void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
  const std::shared_ptr<HttpTransport>& transport() const;
  Handle handle() const { return Handle(core_); }

  // Fills unset time-outs from the options, runs the interceptors and the
  // transport. A status outside the options' range fails with kind
  // badResponse; a cancelled token, with kind cancelled.
  Future<HttpResponse> send(HttpRequest request);
  void close(bool force = false);

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace corvane
