// HTTP/1.1 requests and the WebSocket upgrade over the daemon's private
// pipe, with a mutual HMAC-SHA256 proof keyed by the daemon's token: every
// request carries `x-corvane-auth` (proves the client) and every answer must
// carry `x-corvane-proof` (proves the daemon for that very request). Each
// call opens its own pipe connection through the PipeOpener.
//
//   auto pipe = std::make_shared<TrustedPipe>(readRecord, opener);
//   PipeHttpResponse r = co_await pipe->request("GET", "/api/status", "", {}, std::nullopt);
//   std::shared_ptr<WsChannel> ws = co_await pipe->webSocket("/ws");
//
// Every failure is a PipeFailure; unavailable() tells whether the last
// attempt failed. UI loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/secure_random.h"
#include "app/http/http_client.h"
#include "app/http/ws_channel.h"
#include "app/ws/daemon_records.h"
#include "app/ws/http_reader.h"
#include "app/ws/pipe_io.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

// Direction labels mixed into the proof MACs; shared with the daemon.
inline constexpr uint8_t kPipeClientLabel = 0x01;
inline constexpr uint8_t kPipeDaemonLabel = 0x02;

// HMAC-SHA256 of `label` followed by `text`, as 64 lower-case hex digits.
std::string pipeMac(const std::string& token, uint8_t label, const std::string& text);
// The nonce (pipe id + hex of `nonceTail`), ".", the client MAC. Throws
// std::invalid_argument naming `pipeId` or `nonceTail` when malformed.
std::string pipeAuthHeaderValue(const std::string& token, const std::string& pipeId, const std::string& nonceTail);
std::string pipeNonceOf(const std::string& authValue);
// Constant-time check of the daemon's proof for `nonce`.
bool pipeProofMatches(const std::string& token, const std::string& nonce, const std::string& proof);
// The Sec-WebSocket-Accept value for `key`.
std::string webSocketAcceptFor(const std::string& key);
// Base64 of `bytes` (a Sec-WebSocket-Key of 16 random bytes).
std::string webSocketBase64(std::string_view bytes);
// Feeds a connection's input into `reader`.
void attachHttpReader(const std::shared_ptr<PipeConnection>& conn, const std::shared_ptr<HttpReader>& reader);

using PipeRecordReader = std::function<std::optional<DaemonPipeRecord>()>;
// Sixteen random bytes; the secure random source unless replaced in tests.
using RandomBytes = std::function<std::string(size_t count)>;

class TrustedPipe {
 public:
  TrustedPipe(PipeRecordReader readRecord, PipeOpener opener, RandomBytes random = secureRandomString);

  // The pipe of the daemon listening on loopback `port`, its record read
  // from the default daemon data folder of `env`.
  static std::shared_ptr<TrustedPipe> forPort(int port, PipeOpener opener, const Environment& env);

  Future<std::shared_ptr<WsChannel>> webSocket(const std::string& path);
  Future<PipeHttpResponse> request(const std::string& method, const std::string& target, std::string body,
                                   HttpHeaders headers, std::optional<Duration> timeout);
  bool unavailable() const { return unavailable_; }

  static constexpr Duration kDefaultTimeout = 15s;
  static constexpr Duration kWebSocketTimeout = 5s;
  static constexpr Duration kBusyWait = 2s;

 private:
  template <class T>
  Future<T> attempt(Duration timeout, std::function<Future<T>(const DaemonPipeRecord&, std::shared_ptr<PipeConnection>)> body);

  static Future<std::shared_ptr<WsChannel>> upgradeOver(RandomBytes random, std::string path, DaemonPipeRecord record,
                                                        std::shared_ptr<PipeConnection> conn);
  static Future<PipeHttpResponse> exchangeOver(RandomBytes random, std::string verb, std::string target, std::string body,
                                               HttpHeaders headers, DaemonPipeRecord record,
                                               std::shared_ptr<PipeConnection> conn);

  PipeRecordReader readRecord_;
  PipeOpener opener_;
  RandomBytes random_;
  bool unavailable_ = false;
  // Last: a request still running when this object goes is abandoned.
  Lifetime lifetime_;
};

}  // namespace corvane
