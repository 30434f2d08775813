#include "app/ws/trusted_pipe.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>

#include "app/core/text_units.h"
#include "app/platform/ascii_text.h"
#include "app/ws/pipe_failure.h"
#include "app/ws/pipe_web_socket.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

const char* kTimedOut = "The Corvane daemon did not answer on its private pipe in time.";
const char* kUnusable = "The Corvane daemon's private pipe could not be used.";

bool hex64(std::string_view s) { return s.size() == 64 && isLowerHex(s); }

}  // namespace

std::string webSocketBase64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

namespace {

// The encoded request head; "host" is always "localhost".
std::string requestHead(const std::string& requestLine, const HttpHeaders& headers) {
  std::string out = requestLine + " HTTP/1.1\r\nhost: localhost\r\n";
  for (const auto& [k, v] : headers) {
    if (toLowerAscii(k) == "host") continue;
    out += k + ": " + v + "\r\n";
  }
  return out + "\r\n";
}

void prove(const DaemonPipeRecord& record, const std::string& authValue, const HttpHead& head) {
  std::string proof = head.value("x-corvane-proof").value_or("");
  if (!pipeProofMatches(record.token, pipeNonceOf(authValue), proof)) throw PipeUnproven();
}

void setHeader(HttpHeaders& headers, const std::string& name, const std::string& value) {
  for (auto& [k, v] : headers) {
    if (toLowerAscii(k) == name) {
      v = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

}  // namespace

void attachHttpReader(const std::shared_ptr<PipeConnection>& conn, const std::shared_ptr<HttpReader>& reader) {
  std::weak_ptr<HttpReader> weak = reader;
  conn->listen(
      [weak](std::string chunk) {
        if (auto r = weak.lock()) r->feed(std::move(chunk));
      },
      [weak](std::exception_ptr failure) {
        if (auto r = weak.lock()) r->end(failure);
      });
}

std::string pipeMac(const std::string& token, uint8_t label, const std::string& text) {
  std::string message(1, static_cast<char>(label));
  message += text;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), token.data(), static_cast<int>(token.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac, &len);
  return toLowerHex(std::string_view(reinterpret_cast<char*>(mac), len));
}

std::string pipeAuthHeaderValue(const std::string& token, const std::string& pipeId, const std::string& nonceTail) {
  if (pipeId.size() != 32 || !isLowerHex(pipeId)) {
    throw std::invalid_argument("pipeId: is not a Corvane pipe id");
  }
  if (nonceTail.size() != 16) throw std::invalid_argument("nonceTail: must be 16 bytes");
  std::string nonce = pipeId + toLowerHex(nonceTail);
  return nonce + "." + pipeMac(token, kPipeClientLabel, nonce);
}

std::string pipeNonceOf(const std::string& authValue) { return authValue.substr(0, 64); }

bool pipeProofMatches(const std::string& token, const std::string& nonce, const std::string& proof) {
  if (!hex64(nonce) || !hex64(proof)) return false;
  std::string expected = pipeMac(token, kPipeDaemonLabel, nonce);
  unsigned diff = 0;
  for (size_t i = 0; i < 64; ++i) diff |= static_cast<unsigned char>(expected[i] ^ proof[i]);
  return diff == 0;
}

std::string webSocketAcceptFor(const std::string& key) {
  std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return webSocketBase64(std::string_view(reinterpret_cast<char*>(digest), SHA_DIGEST_LENGTH));
}

TrustedPipe::TrustedPipe(PipeRecordReader readRecord, PipeOpener opener, RandomBytes random)
    : readRecord_(std::move(readRecord)), opener_(std::move(opener)), random_(std::move(random)) {}

std::shared_ptr<TrustedPipe> TrustedPipe::forPort(int port, PipeOpener opener, const Environment& env) {
  auto dir = defaultDaemonDataDir(env);
  return std::make_shared<TrustedPipe>(
      [dir, port]() -> std::optional<DaemonPipeRecord> {
        if (!dir) return std::nullopt;
        return readDaemonPipeRecord(*dir, port);
      },
      std::move(opener));
}

namespace {
template <class T>
Future<T> runAttempt(std::optional<DaemonPipeRecord> record, PipeOpener opener, std::shared_ptr<bool> outOfTime,
                     std::shared_ptr<std::shared_ptr<PipeConnection>> connection,
                     std::function<Future<T>(const DaemonPipeRecord&, std::shared_ptr<PipeConnection>)> body) {
  if (!record) throw PipeRecordMissing();
  auto opening = opener(record->pipe, TrustedPipe::kBusyWait);
  auto conn = co_await opening;
  if (*outOfTime) {
    co_await conn->close();
    throw PipeProtocolError(kTimedOut);
  }
  *connection = conn;
  auto running = body(*record, conn);
  co_return co_await running;
}
}  // namespace

template <class T>
Future<T> TrustedPipe::attempt(Duration timeout,
                               std::function<Future<T>(const DaemonPipeRecord&, std::shared_ptr<PipeConnection>)> body) {
  auto outOfTime = std::make_shared<bool>(false);
  auto connection = std::make_shared<std::shared_ptr<PipeConnection>>();
  std::exception_ptr failure;
  std::optional<T> value;
  try {
    std::optional<DaemonPipeRecord> record = readRecord_();
    auto run = runAttempt<T>(record, opener_, outOfTime, connection, body);
    auto limited = withTimeout(run, timeout);
    value.emplace(co_await lifetime_.guard(std::move(limited)));
  } catch (const TimeoutError&) {
    *outOfTime = true;
    if (*connection) (*connection)->close().ignore();
    failure = std::make_exception_ptr(PipeProtocolError(kTimedOut));
  } catch (const PipeFailure&) {
    failure = std::current_exception();
  } catch (...) {
    failure = std::make_exception_ptr(PipeProtocolError(kUnusable));
  }
  unavailable_ = failure != nullptr;
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*value);
}

Future<std::shared_ptr<WsChannel>> TrustedPipe::webSocket(const std::string& path) {
  return attempt<std::shared_ptr<WsChannel>>(
      kWebSocketTimeout, [random = random_, path](const DaemonPipeRecord& record, std::shared_ptr<PipeConnection> conn) {
        return upgradeOver(random, path, record, std::move(conn));
      });
}

Future<std::shared_ptr<WsChannel>> TrustedPipe::upgradeOver(RandomBytes random, std::string path,
                                                            DaemonPipeRecord record,
                                                            std::shared_ptr<PipeConnection> conn) {
        auto reader = std::make_shared<HttpReader>();
        attachHttpReader(conn, reader);
        std::exception_ptr failure;
        try {
          std::string auth = pipeAuthHeaderValue(record.token, record.pipeId, random(16));
          std::string key = webSocketBase64(random(16));
          HttpHeaders headers{{"upgrade", "websocket"},
                              {"connection", "Upgrade"},
                              {"sec-websocket-key", key},
                              {"sec-websocket-version", "13"},
                              {"x-corvane-auth", auth}};
          conn->add(requestHead("GET " + path, headers));
          HttpHead head = co_await reader->head();
          prove(record, auth, head);
          if (head.status != 101 || toLowerAscii(head.value("upgrade").value_or("")) != "websocket" ||
              head.value("sec-websocket-accept").value_or("") != webSocketAcceptFor(key)) {
            throw PipeProtocolError("The Corvane daemon did not open its WebSocket (HTTP " + std::to_string(head.status) +
                                    ").");
          }
          co_return std::shared_ptr<WsChannel>(PipeWebSocket::start(conn, reader));
        } catch (...) {
          failure = std::current_exception();
        }
        reader->cancel();
        co_await conn->close();
        std::rethrow_exception(failure);
}

Future<PipeHttpResponse> TrustedPipe::request(const std::string& method, const std::string& target, std::string body,
                                              HttpHeaders headers, std::optional<Duration> timeout) {
  std::string verb = method;
  std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return std::toupper(c); });
  return attempt<PipeHttpResponse>(
      timeout.value_or(kDefaultTimeout),
      [random = random_, verb, target, body = std::move(body), headers = std::move(headers)](
          const DaemonPipeRecord& record, std::shared_ptr<PipeConnection> conn) {
        return exchangeOver(random, verb, target, body, headers, record, std::move(conn));
      });
}

Future<PipeHttpResponse> TrustedPipe::exchangeOver(RandomBytes random, std::string verb, std::string target,
                                                   std::string body, HttpHeaders headers, DaemonPipeRecord record,
                                                   std::shared_ptr<PipeConnection> conn) {
        auto reader = std::make_shared<HttpReader>();
        attachHttpReader(conn, reader);
        std::exception_ptr failure;
        PipeHttpResponse response;
        try {
          if (!body.empty()) {
            // The daemon proves itself on this connection before any body byte leaves.
            std::string probeAuth = pipeAuthHeaderValue(record.token, record.pipeId, random(16));
            conn->add(requestHead("GET /api/status",
                                  {{"content-length", "0"}, {"connection", "keep-alive"}, {"x-corvane-auth", probeAuth}}));
            HttpHead probe = co_await reader->head();
            prove(record, probeAuth, probe);
            if (probe.status != 200) {
              throw PipeProtocolError("The Corvane daemon did not answer its private-pipe probe (HTTP " +
                                      std::to_string(probe.status) + ").");
            }
            co_await reader->body(probe);
          }
          std::string auth = pipeAuthHeaderValue(record.token, record.pipeId, random(16));
          HttpHeaders h = headers;
          setHeader(h, "content-length", std::to_string(body.size()));
          setHeader(h, "connection", "close");
          setHeader(h, "x-corvane-auth", auth);
          conn->add(requestHead(verb + " " + target, h));
          if (!body.empty()) conn->add(body);
          HttpHead head = co_await reader->head();
          prove(record, auth, head);
          response.status = head.status;
          response.headers = head.headers;
          response.body = co_await reader->body(head);
        } catch (...) {
          failure = std::current_exception();
        }
        reader->cancel();
        co_await conn->close();
        if (failure) std::rethrow_exception(failure);
        co_return response;
}

}  // namespace corvane
