// Plain HTTP/1.1 over TCP (http:// only), one connection per request, run
// on the I/O thread. Connect, send and receive time-outs count on the UI
// loop's clock and fail with the matching HttpFailureKind.
//
//   HttpClient client(std::make_shared<TcpHttpTransport>());
#pragma once

#include <memory>

#include "app/http/http_client.h"

namespace corvane {

class TcpHttpTransport final : public HttpTransport {
 public:
  TcpHttpTransport();
  ~TcpHttpTransport() override;
  Future<HttpResponse> fetch(const HttpRequest& request) override;
  // Fails every request in flight with kind cancelled.
  void close(bool force) override;

  struct Registry;

 private:
  std::shared_ptr<Registry> registry_;
};

}  // namespace corvane
