// TLS client set-up shared by the HTTP and WebSocket clients: TLS 1.2 or
// later, the peer's chain checked against the system's trusted roots (plus
// any extra roots a caller trusts) and its name checked against the host
// dialled.
//
//   beast::ssl_stream<beast::tcp_stream> s(io, *tlsClientContext());
//   if (!prepareTlsClient(s.native_handle(), host)) ...;        // before the handshake
//   if (auto why = certificateRefusal(s.native_handle())) ...;  // after a failed one
//
// Include only from .cpp files (it pulls in asio's ssl).
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

// The process's client context with the system's roots only; never freed,
// as streams on the I/O thread may outlive statics.
std::shared_ptr<boost::asio::ssl::context> tlsClientContext();

// A client context that also trusts the PEM certificates in extraRootsPem.
// Throws std::invalid_argument when the text holds no readable certificate.
std::shared_ptr<boost::asio::ssl::context> makeTlsClientContext(const std::string& extraRootsPem);

// Asks the stream to verify `host` (an IP literal as an address, a name as
// a DNS name) and sends the name as SNI. False when OpenSSL refuses it.
bool prepareTlsClient(SSL* ssl, const std::string& host);

// After a failed handshake: "the server's certificate was refused (why)"
// when certificate verification was the cause, else nothing.
std::optional<std::string> certificateRefusal(const SSL* ssl);

}  // namespace corvane
