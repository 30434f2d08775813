#include "app/http/http_client.h"

#include <strings.h>

#include "ui/foundation/async.h"

namespace corvane {

namespace {
std::optional<std::string> findHeader(const HttpHeaders& headers, const std::string& name) {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::string> HttpRequest::header(const std::string& name) const { return findHeader(headers, name); }
std::optional<std::string> HttpResponse::header(const std::string& name) const { return findHeader(headers, name); }

const char* httpFailureKindName(HttpFailureKind kind) {
  switch (kind) {
    case HttpFailureKind::connectTimeout: return "connectionTimeout";
    case HttpFailureKind::sendTimeout: return "sendTimeout";
    case HttpFailureKind::receiveTimeout: return "receiveTimeout";
    case HttpFailureKind::badResponse: return "badResponse";
    case HttpFailureKind::connectionError: return "connectionError";
    case HttpFailureKind::badCertificate: return "badCertificate";
    case HttpFailureKind::cancelled: return "cancel";
    case HttpFailureKind::unknown: return "unknown";
  }
  return "unknown";
}

bool HttpFailure::transient() const {
  switch (kind_) {
    case HttpFailureKind::connectionError:
    case HttpFailureKind::connectTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout: return true;
    default: return false;
  }
}

std::string HttpFailure::userText() const {
  switch (kind_) {
    case HttpFailureKind::connectTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout: {
      std::string text = "the local Corvane service did not answer";
      if (auto t = request_.receiveTimeout) {
        text += " within " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*t).count()) + "s";
      }
      return text + " — the Corvane backend is probably slow right now. Retry in a moment.";
    }
    case HttpFailureKind::badResponse:
      if (response_ && response_->status != 0)
        return "the local Corvane service answered " + std::to_string(response_->status) + ".";
      return "the local Corvane service answered with an error.";
    case HttpFailureKind::connectionError:
      return "the local Corvane service is not answering on its port. It usually restarts on its own; retry in a "
             "moment.";
    default: break;
  }
  if (*what()) return what();
  if (cause_) {
    try {
      std::rethrow_exception(cause_);
    } catch (const std::exception& e) {
      if (*e.what()) return e.what();
    } catch (...) {
    }
  }
  return "request failed";
}

namespace {

HttpFailure cancelledFailure(const HttpRequest& request) {
  std::string reason = request.cancelToken ? request.cancelToken->reason() : std::string();
  return HttpFailure(HttpFailureKind::cancelled, reason.empty() ? "the request was cancelled" : reason, request);
}

bool isCancelled(const HttpRequest& request) { return request.cancelToken && request.cancelToken->isCancelled(); }

// `f`, or a failure of kind cancelled as soon as the request's token is
// cancelled; a later result of `f` is dropped. The request and `step` (the
// interceptor running `f`) stay alive until `f` completes, since the step
// holds references to both.
template <class T>
Future<T> unlessCancelled(Future<T> f, const std::shared_ptr<HttpRequest>& request,
                          std::shared_ptr<void> step = nullptr) {
  if (!request->cancelToken) return f;
  Completer<T> out;
  auto subscription = std::make_shared<HttpCancelSubscription>();
  std::weak_ptr<HttpRequest> weak = request;
  *subscription = request->cancelToken->onCancel([out, weak]() mutable {
    if (out.isCompleted()) return;
    auto live = weak.lock();
    out.fail(cancelledFailure(live ? *live : HttpRequest{}));
  });
  f.onComplete([f, out, subscription, request, step]() mutable {
    subscription->reset();
    if (out.isCompleted()) {
      f.ignore();
      return;
    }
    completeFrom(out, f);
  });
  return out.future();
}

}  // namespace

struct HttpClient::Core {
  std::shared_ptr<HttpTransport> transport;
  HttpClientOptions options;
  std::vector<std::shared_ptr<HttpInterceptor>> interceptors;
};

namespace {

// One call; it holds `core` so that the client may go away meanwhile.
Future<HttpResponse> sendThrough(std::shared_ptr<HttpClient::Core> core, HttpRequest request) {
  auto shared = std::make_shared<HttpRequest>(std::move(request));
  HttpRequest& r = *shared;
  const HttpClientOptions& options = core->options;
  if (!r.connectTimeout) r.connectTimeout = options.connectTimeout;
  if (!r.sendTimeout) r.sendTimeout = options.sendTimeout;
  if (!r.receiveTimeout) r.receiveTimeout = options.receiveTimeout;
  auto reported = std::make_shared<int64_t>(-1);
  if (r.onSendProgress) {
    r.onSendProgress = [progress = r.onSendProgress, reported, token = r.cancelToken](int64_t sent, int64_t total) {
      if (token && token->isCancelled()) return;
      *reported = sent;
      progress(sent, total);
    };
  }
  if (isCancelled(r)) throw cancelledFailure(r);
  auto interceptors = core->interceptors;
  for (auto& i : interceptors) {
    auto step = unlessCancelled(i->onRequestAsync(r), shared, i);
    co_await step;
  }
  std::exception_ptr failure;
  HttpResponse response;
  try {
    if (isCancelled(r)) throw cancelledFailure(r);
    auto fetched = unlessCancelled(core->transport->fetch(r), shared);
    response = co_await fetched;
  } catch (const HttpFailure&) {
    failure = std::current_exception();
  } catch (const std::exception& e) {
    failure = std::make_exception_ptr(
        HttpFailure(HttpFailureKind::unknown, e.what(), r, std::nullopt, std::current_exception()));
  }
  if (!failure && (response.status < options.minStatus || response.status > options.maxStatus)) {
    failure = std::make_exception_ptr(HttpFailure(HttpFailureKind::badResponse,
                                                  "status " + std::to_string(response.status), r, response));
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const HttpFailure& f) {
      for (auto& i : interceptors) i->onFailure(r, f);
    }
    std::rethrow_exception(failure);
  }
  auto total = static_cast<int64_t>(r.body.size());
  if (r.onSendProgress && *reported < total) r.onSendProgress(total, total);
  for (auto& i : interceptors) {
    auto step = unlessCancelled(i->onResponseAsync(r, std::move(response)), shared, i);
    response = co_await step;
  }
  co_return response;
}

}  // namespace

HttpClient::HttpClient(std::shared_ptr<HttpTransport> transport, HttpClientOptions options)
    : core_(std::make_shared<Core>(Core{std::move(transport), options, {}})) {}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
  core_->interceptors.push_back(std::move(interceptor));
}

const std::shared_ptr<HttpTransport>& HttpClient::transport() const { return core_->transport; }

Future<HttpResponse> HttpClient::send(HttpRequest request) { return sendThrough(core_, std::move(request)); }

void HttpClient::close(bool force) { core_->transport->close(force); }

Future<HttpResponse> HttpClient::Handle::send(HttpRequest request) const {
  auto core = core_.lock();
  if (!core) {
    return Future<HttpResponse>::failed(
        HttpFailure(HttpFailureKind::cancelled, "the HTTP client was closed", std::move(request)));
  }
  return sendThrough(std::move(core), std::move(request));
}

}  // namespace corvane
