// The one object that reaches this computer's daemon: over its private pipe
// (TrustedPipe) when there is one, otherwise over the loopback TCP port the
// daemon recorded. LocalDaemonHttpAdapter routes an HTTP client's requests
// for the daemon's origin the same way.
//
//   auto transport = LocalDaemonTransport::detect("http://127.0.0.1:18473", env);
//   HttpClient client(std::make_shared<LocalDaemonHttpAdapter>(transport, base, tcp));
//
// UI loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/http/http_client.h"
#include "app/platform/environment.h"
#include "app/ws/trusted_pipe.h"

namespace corvane {

class LocalDaemonTransport {
 public:
  LocalDaemonTransport(std::shared_ptr<TrustedPipe> trustedPipe, std::function<std::optional<int>()> portReader)
      : trustedPipe_(std::move(trustedPipe)), portReader_(std::move(portReader)) {}

  // The transport for a loopback base. This build reaches the daemon over
  // its recorded TCP port (no private pipe); the port is read from the
  // default daemon data folder, when there is one.
  static std::shared_ptr<LocalDaemonTransport> detect(const std::string& base, const Environment& env);

  const std::shared_ptr<TrustedPipe>& trustedPipe() const { return trustedPipe_; }
  std::optional<int> recordedPort() const { return recordedPort_; }
  // `base` with its port replaced by the recorded port, when one is known.
  std::string tcpBase(const std::string& base) const;
  // Rereads the recorded port: none when there is none (with a reader).
  std::optional<std::string> refreshTcpBase(const std::string& base);
  bool trustedRoutesUnavailable() const { return trustedPipe_ && trustedPipe_->unavailable(); }

 private:
  std::shared_ptr<TrustedPipe> trustedPipe_;
  std::function<std::optional<int>()> portReader_;
  std::optional<int> recordedPort_;
};

// Sends requests for the daemon's origin over the trusted pipe, or to the
// recorded port; everything else goes unchanged to `fallback`. Pipe
// failures become HttpFailure of kind connectionError.
class LocalDaemonHttpAdapter final : public HttpTransport {
 public:
  LocalDaemonHttpAdapter(std::shared_ptr<LocalDaemonTransport> transport, std::string base,
                         std::shared_ptr<HttpTransport> fallback);
  Future<HttpResponse> fetch(const HttpRequest& request) override;
  void close(bool force) override;

 private:
  Future<HttpResponse> overPipe(HttpRequest request);

  std::shared_ptr<LocalDaemonTransport> transport_;
  std::string base_;
  std::shared_ptr<HttpTransport> fallback_;
};

}  // namespace corvane
