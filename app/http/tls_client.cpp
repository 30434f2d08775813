#include "app/http/tls_client.h"

#include <boost/asio/ip/address.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace corvane {

namespace ssl = boost::asio::ssl;

namespace {

std::shared_ptr<ssl::context> newContext() {
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
  if (SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION) != 1) {
    throw std::runtime_error("could not require TLS 1.2");
  }
  ctx->set_default_verify_paths();
  ctx->set_verify_mode(ssl::verify_peer);
  return ctx;
}

}  // namespace

std::shared_ptr<ssl::context> tlsClientContext() {
  static auto* shared = new std::shared_ptr<ssl::context>(newContext());
  return *shared;
}

std::shared_ptr<ssl::context> makeTlsClientContext(const std::string& extraRootsPem) {
  auto ctx = newContext();
  boost::system::error_code ec;
  ctx->add_certificate_authority(boost::asio::buffer(extraRootsPem), ec);
  if (ec) throw std::invalid_argument("the extra trusted certificates could not be read: " + ec.message());
  return ctx;
}

bool prepareTlsClient(SSL* ssl, const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  if (!ec) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;  // no SNI for addresses
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

std::optional<std::string> certificateRefusal(const SSL* ssl) {
  long result = SSL_get_verify_result(ssl);
  if (result == X509_V_OK) return std::nullopt;
  return std::string("the server's certificate was refused (") + X509_verify_cert_error_string(result) + ")";
}

}  // namespace corvane
