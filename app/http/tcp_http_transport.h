// HTTP/1.1 over TCP, http:// and https://, one connection per request, run
// on the I/O thread. https checks the server's certificate chain against the
// system's roots and its name against the host (tls_client.h); a refused
// certificate fails with kind badCertificate. Connect (TCP and the TLS
// handshake), send and receive time-outs count on the UI loop's clock and
// fail with the matching HttpFailureKind. The body is written in 64 KiB
// steps, each reported to the request's onSendProgress on the UI loop.
// Cancelling the request's token closes its connection at once.
//
//   HttpClient client(std::make_shared<TcpHttpTransport>());
#pragma once

#include <memory>
#include <string>

#include "app/http/http_client.h"

namespace corvane {

struct TcpHttpTransportOptions {
  // PEM certificates trusted as roots besides the system's, for a private
  // certificate authority. Never a way to skip verification.
  std::string extraRootCertificatesPem;
};

class TcpHttpTransport final : public HttpTransport {
 public:
  // Throws std::invalid_argument when the extra roots cannot be read.
  explicit TcpHttpTransport(TcpHttpTransportOptions options = {});
  ~TcpHttpTransport() override;
  Future<HttpResponse> fetch(const HttpRequest& request) override;
  // Fails every request in flight with kind cancelled.
  void close(bool force) override;

  struct Registry;

 private:
  std::shared_ptr<Registry> registry_;
};

}  // namespace corvane
