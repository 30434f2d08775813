#include "app/ws/http_reader.h"

#include <algorithm>
#include <cctype>

#include "app/core/text_units.h"
#include "app/platform/ascii_text.h"
#include "app/ws/pipe_failure.h"

namespace corvane {

namespace {

const char* kLongLine = "The Corvane daemon sent too long a line.";
const char* kMalformed = "The Corvane daemon sent a malformed answer.";
const char* kLongTrailer = "The Corvane daemon sent too long a trailer.";
const char* kTooLarge = "The Corvane daemon's answer is too large.";
const char* kBadChunk = "The Corvane daemon sent a malformed chunk.";
const char* kBadLength = "The Corvane daemon sent a malformed body length.";
const char* kNotHttp = "The Corvane daemon did not answer in HTTP.";

}  // namespace

std::optional<std::string> HttpHead::value(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  if (it == headers.end()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < it->second.size(); ++i) {
    if (i) out += ", ";
    out += it->second[i];
  }
  return out;
}

void HttpReader::feed(std::string chunk) {
  auto& s = *state_;
  if (s.cancelled || s.ended || chunk.empty()) return;
  if (s.forwardData) {
    s.forwardData(std::move(chunk));
    return;
  }
  s.queuedBytes += chunk.size();
  s.chunks.push_back(std::move(chunk));
  // Input far beyond any answer we accept is not buffered further.
  if (s.queuedBytes > kMaxBody + 2 * kMaxLine) {
    s.chunks.clear();
    s.queuedBytes = 0;
    end(std::make_exception_ptr(PipeProtocolError(kTooLarge)));
    return;
  }
  if (s.waiter) {
    auto w = std::move(*s.waiter);
    s.waiter.reset();
    w.complete(true);  // the waiting more() takes the chunk when it resumes
  }
}

void HttpReader::end(std::exception_ptr failure) {
  auto& s = *state_;
  if (s.cancelled || s.ended) return;
  s.ended = true;
  s.failure = failure;
  if (s.forwardEnd) {
    s.done = true;
    auto f = std::move(s.forwardEnd);
    s.forwardData = nullptr;
    f(failure);
    return;
  }
  if (s.waiter) {
    auto w = std::move(*s.waiter);
    s.waiter.reset();
    w.complete(false);
  }
}

void HttpReader::cancel() {
  auto& s = *state_;
  s.cancelled = true;
  s.done = true;
  s.chunks.clear();
  s.forwardData = nullptr;
  s.forwardEnd = nullptr;
  if (s.waiter) {
    auto w = std::move(*s.waiter);
    s.waiter.reset();
    w.complete(false);
  }
}

Future<bool> HttpReader::more() {
  auto st = state_;
  while (true) {
    if (st->done || st->cancelled) co_return false;
    if (!st->chunks.empty()) {
      // Read bytes are dropped only once they outweigh the unread ones, so
      // each byte is copied a bounded number of times however the input is cut.
      if (st->pos > 0 && st->pos >= st->buffer.size() - st->pos) {
        st->buffer.erase(0, st->pos);
        st->pos = 0;
      }
      for (auto& c : st->chunks) st->buffer += c;
      st->chunks.clear();
      st->queuedBytes = 0;
      co_return true;
    }
    if (st->ended) {
      st->done = true;
      if (st->failure) std::rethrow_exception(st->failure);
      co_return false;
    }
    Completer<bool> w;
    st->waiter = w;
    co_await w.future();
  }
}

Future<std::string> HttpReader::line() {
  auto st = state_;
  size_t searchFrom = st->pos;
  while (true) {
    size_t at = st->buffer.find("\r\n", searchFrom);
    if (at != std::string::npos) {
      if (at - st->pos > kMaxLine) throw PipeProtocolError(kLongLine);
      std::string out = st->buffer.substr(st->pos, at - st->pos);
      st->pos = at + 2;
      co_return out;
    }
    if (st->buffer.size() - st->pos > kMaxLine) throw PipeProtocolError(kLongLine);
    size_t unread = st->buffer.size() - st->pos;
    if (!co_await more()) throw PipeBroken();
    // A "\r" at the end of the old buffer may pair with a "\n" just added.
    searchFrom = unread > 0 ? st->pos + unread - 1 : st->pos;
  }
}

Future<std::string> HttpReader::take(size_t count) {
  auto st = state_;
  while (st->buffer.size() - st->pos < count) {
    if (!co_await more()) throw PipeBroken();
  }
  std::string out = st->buffer.substr(st->pos, count);
  st->pos += count;
  co_return out;
}

Future<HttpHead> HttpReader::head() {
  HttpHead h;
  std::string status = co_await line();
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (status.size() < 12 || status.compare(0, 7, "HTTP/1.") != 0 || (status[7] != '0' && status[7] != '1') ||
      status[8] != ' ' || !digit(status[9]) || !digit(status[10]) || !digit(status[11])) {
    throw PipeProtocolError(kNotHttp);
  }
  h.status = std::stoi(status.substr(9, 3));
  size_t total = 0;
  while (true) {
    std::string l = co_await line();
    if (l.empty()) break;
    total += l.size();
    size_t colon = l.find(':');
    if (colon == std::string::npos || colon == 0 || total > kMaxHeaders) throw PipeProtocolError(kMalformed);
    h.headers[toLowerAscii(trimAscii(std::string_view(l).substr(0, colon)))].emplace_back(trimAscii(std::string_view(l).substr(colon + 1)));
  }
  co_return h;
}

Future<std::string> HttpReader::body(const HttpHead& head) {
  auto st = state_;
  if (head.status == 101 || head.status == 204 || head.status == 304) co_return std::string();
  auto te = head.value("transfer-encoding");
  if (te && toLowerAscii(*te).find("chunked") != std::string::npos) {
    std::string out;
    while (true) {
      std::string sizeLine = co_await line();
      std::string sizeText(trimAscii(std::string_view(sizeLine).substr(0, sizeLine.find(';'))));
      // More than 16 digits cannot be a size we would accept, and would overflow.
      if (sizeText.empty() || sizeText.size() > 16 ||
          !std::all_of(sizeText.begin(), sizeText.end(), [](unsigned char c) { return std::isxdigit(c); })) {
        throw PipeProtocolError(kBadChunk);
      }
      uint64_t size = std::stoull(sizeText, nullptr, 16);
      if (size == 0) {
        size_t trailer = 0;
        while (true) {
          std::string t = co_await line();
          if (t.empty()) break;
          trailer += t.size() + 2;
          if (trailer > kMaxTrailer) throw PipeProtocolError(kLongTrailer);
        }
        co_return out;
      }
      // A size may near 2^64: compare by subtraction so the sum cannot wrap.
      if (size > kMaxBody - out.size()) throw PipeProtocolError(kTooLarge);
      out += co_await take(static_cast<size_t>(size));
      std::string lineEnd = co_await take(2);
      if (lineEnd != "\r\n") throw PipeProtocolError(kBadChunk);
    }
  }
  if (auto cl = head.value("content-length")) {
    if (cl->empty() || cl->size() > 18 ||
        !std::all_of(cl->begin(), cl->end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
      throw PipeProtocolError(kBadLength);
    }
    uint64_t n = std::stoull(*cl);
    if (n > kMaxBody) throw PipeProtocolError(kTooLarge);
    co_return co_await take(static_cast<size_t>(n));
  }
  std::string out = st->buffer.substr(st->pos);
  st->pos = st->buffer.size();
  if (out.size() > kMaxBody) throw PipeProtocolError(kTooLarge);
  while (co_await more()) {
    out += st->buffer.substr(st->pos);
    st->pos = st->buffer.size();
    if (out.size() > kMaxBody) throw PipeProtocolError(kTooLarge);
  }
  co_return out;
}

void HttpReader::remaining(std::function<void(std::string)> onData, std::function<void(std::exception_ptr)> onEnd) {
  auto& s = *state_;
  std::string unread = s.buffer.substr(s.pos);
  for (auto& c : s.chunks) unread += c;
  s.chunks.clear();
  s.queuedBytes = 0;
  s.buffer.clear();
  s.pos = 0;
  if (!unread.empty()) onData(std::move(unread));
  if (s.ended || s.cancelled) {
    s.done = true;
    onEnd(s.failure);
    return;
  }
  s.forwardData = std::move(onData);
  s.forwardEnd = std::move(onEnd);
}

}  // namespace corvane
