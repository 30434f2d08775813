#include "app/ws/local_daemon_transport.h"

#include "app/http/url.h"
#include "app/ws/daemon_records.h"
#include "app/ws/pipe_failure.h"

namespace corvane {

std::shared_ptr<LocalDaemonTransport> LocalDaemonTransport::detect(const std::string& base, const Environment& env) {
  int port = Url::parse(base).port;
  auto dir = defaultDaemonDataDir(env);
  std::function<std::optional<int>()> reader;
  if (dir) reader = [dir = *dir, port] { return readDaemonTcpPort(dir, port); };
  return std::make_shared<LocalDaemonTransport>(nullptr, std::move(reader));
}

std::string LocalDaemonTransport::tcpBase(const std::string& base) const {
  if (!recordedPort_) return base;
  Url u = Url::parse(base);
  if (u.port == *recordedPort_) return base;
  u.port = *recordedPort_;
  return u.toString();
}

std::optional<std::string> LocalDaemonTransport::refreshTcpBase(const std::string& base) {
  if (!portReader_) return base;
  auto port = portReader_();
  if (!port) return std::nullopt;
  recordedPort_ = port;
  return tcpBase(base);
}

LocalDaemonHttpAdapter::LocalDaemonHttpAdapter(std::shared_ptr<LocalDaemonTransport> transport, std::string base,
                                               std::shared_ptr<HttpTransport> fallback)
    : transport_(std::move(transport)), base_(std::move(base)), fallback_(std::move(fallback)) {}

void LocalDaemonHttpAdapter::close(bool) { fallback_->close(true); }

Future<HttpResponse> LocalDaemonHttpAdapter::fetch(const HttpRequest& request) {
  bool sameOrigin = false;
  Url target;
  try {
    target = Url::parse(request.url);
    sameOrigin = target.sameOrigin(Url::parse(base_));
  } catch (const std::exception&) {
  }
  if (sameOrigin && transport_->trustedPipe()) return overPipe(request);
  if (!sameOrigin) return fallback_->fetch(request);
  int port = Url::parse(transport_->tcpBase(base_)).port;
  if (port == target.port) return fallback_->fetch(request);
  HttpRequest moved = request;
  target.port = port;
  moved.url = target.toString();
  return fallback_->fetch(moved);
}

Future<HttpResponse> LocalDaemonHttpAdapter::overPipe(HttpRequest request) {
  auto transport = transport_;
  Url u = Url::parse(request.url);
  HttpHeaders headers;
  for (const auto& [k, v] : request.headers) {
    std::string name = k;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "content-length") continue;
    headers.emplace_back(name, v);
  }
  PipeHttpResponse answer;
  std::exception_ptr pipeFailure;
  try {
    auto exchange = transport->trustedPipe()->request(request.method, u.target(), request.body, headers,
                                                      request.receiveTimeout);
    answer = co_await exchange;
  } catch (const PipeFailure&) {
    pipeFailure = std::current_exception();
  }
  if (pipeFailure) {
    std::string message;
    try {
      std::rethrow_exception(pipeFailure);
    } catch (const PipeFailure& f) {
      message = f.what();
    }
    throw HttpFailure(HttpFailureKind::connectionError, message, request, std::nullopt, pipeFailure);
  }
  HttpResponse response;
  response.status = answer.status;
  for (const auto& [name, values] : answer.headers) {
    for (const auto& v : values) response.headers.emplace_back(name, v);
  }
  response.body = std::move(answer.body);
  co_return response;
}

}  // namespace corvane
