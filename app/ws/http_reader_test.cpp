#include "app/ws/http_reader.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/ws/pipe_failure.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

struct Read {
  std::optional<HttpHead> head;
  std::optional<std::string> body;
  std::string failure;
  bool broken = false;
};

// Feeds `chunks` (then the end, when `end`) and reads a head and a body.
Read readAll(const std::vector<std::string>& chunks, bool end = true) {
  FakeLoop loop;
  HttpReader reader;
  Read out;
  auto run = [&]() -> Future<void> {
    try {
      out.head = co_await reader.head();
      out.body = co_await reader.body(*out.head);
    } catch (const PipeBroken& e) {
      out.broken = true;
      out.failure = e.what();
    } catch (const PipeFailure& e) {
      out.failure = e.what();
    }
  };
  auto f = run();
  for (const auto& c : chunks) {
    reader.feed(c);
    loop.runUntilIdle();
  }
  if (end) reader.end();
  loop.runUntilIdle();
  EXPECT_TRUE(f.isComplete());
  return out;
}

TEST(HttpReader, HeadSplitAnywhereParsesTheSame) {
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-A: 1\r\nx-a: 2\r\nContent-Length: 5\r\n\r\nhello";
  for (size_t cut = 1; cut < answer.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto r = readAll({answer.substr(0, cut), answer.substr(cut)});
    ASSERT_TRUE(r.head);
    EXPECT_EQ(r.head->status, 200);
    EXPECT_EQ(r.head->value("x-a"), "1, 2");
    EXPECT_EQ(r.body, "hello");
  }
  auto bytewise = std::vector<std::string>();
  for (char c : answer) bytewise.emplace_back(1, c);
  EXPECT_EQ(readAll(bytewise).body, "hello");
}

TEST(HttpReader, Failures) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string failure;
  };
  const std::string longLine(65537, 'a');
  const std::string manyHeaders = [] {
    std::string h;
    for (int i = 0; i < 700; ++i) h += "x-h" + std::to_string(i) + ": " + std::string(90, 'v') + "\r\n";
    return h;
  }();
  const Case cases[] = {
      {"not HTTP", {"SMTP/1.0 200\r\n\r\n"}, "The Corvane daemon did not answer in HTTP."},
      {"HTTP/2", {"HTTP/2 200\r\n\r\n"}, "The Corvane daemon did not answer in HTTP."},
      {"header without colon", {ok + "nocolon\r\n\r\n"}, "The Corvane daemon sent a malformed answer."},
      {"header starting with colon", {ok + ": x\r\n\r\n"}, "The Corvane daemon sent a malformed answer."},
      {"line over 64 KiB", {ok + "x-long: " + longLine + "\r\n\r\n"}, "The Corvane daemon sent too long a line."},
      {"unterminated line over 64 KiB", {ok + longLine}, "The Corvane daemon sent too long a line."},
      {"headers over 64 KiB", {ok + manyHeaders + "\r\n"}, "The Corvane daemon sent a malformed answer."},
      {"plus sign length", {ok + "content-length: +5\r\n\r\nhello"}, "The Corvane daemon sent a malformed body length."},
      {"hex length", {ok + "content-length: 0x5\r\n\r\nhello"}, "The Corvane daemon sent a malformed body length."},
      {"two lengths", {ok + "content-length: 5\r\ncontent-length: 5\r\n\r\nhello"},
       "The Corvane daemon sent a malformed body length."},
      {"length over 16 MiB", {ok + "content-length: 16777217\r\n\r\n"}, "The Corvane daemon's answer is too large."},
      {"chunk size not hex", {ok + "transfer-encoding: chunked\r\n\r\nzz\r\n"}, "The Corvane daemon sent a malformed chunk."},
      {"chunk size with too many digits", {ok + "transfer-encoding: chunked\r\n\r\n00000000000000001\r\n"},
       "The Corvane daemon sent a malformed chunk."},
      {"chunk size overflowing", {ok + "transfer-encoding: chunked\r\n\r\nffffffffffffffffff\r\n"},
       "The Corvane daemon sent a malformed chunk."},
      {"chunks over 16 MiB", {ok + "transfer-encoding: chunked\r\n\r\n1000001\r\n"}, "The Corvane daemon's answer is too large."},
      // A size near 2^64 after a first chunk must not wrap past the body limit.
      {"chunk size near 2^64 after a chunk", {ok + "transfer-encoding: chunked\r\n\r\n1\r\na\r\nffffffffffffffff\r\n", "more"},
       "The Corvane daemon's answer is too large."},
      {"chunk size wrapping to the bytes read", {ok + "transfer-encoding: chunked\r\n\r\n10\r\n" + std::string(16, 'a') +
                                                     "\r\nfffffffffffffff0\r\n", "more"},
       "The Corvane daemon's answer is too large."},
      {"chunk without line end", {ok + "transfer-encoding: chunked\r\n\r\n3\r\nabcXY0\r\n\r\n"},
       "The Corvane daemon sent a malformed chunk."},
      {"trailer over 64 KiB",
       {ok + "transfer-encoding: chunked\r\n\r\n0\r\n" + [] {
          std::string t;
          for (int i = 0; i < 700; ++i) t += "x-t: " + std::string(95, 't') + "\r\n";
          return t;
        }() + "\r\n"},
       "The Corvane daemon sent too long a trailer."},
      {"body to the end over 16 MiB", {ok + "\r\n", std::string(16u * 1024 * 1024, 'b'), "c"},
       "The Corvane daemon's answer is too large."},
      {"closed inside the head", {"HTTP/1.1 200 OK\r\nx-a: 1"}, "The Corvane daemon closed its private pipe."},
      {"closed inside a body", {ok + "content-length: 10\r\n\r\nabc"}, "The Corvane daemon closed its private pipe."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = readAll(c.chunks);
    EXPECT_EQ(r.failure, c.failure);
  }
}

TEST(HttpReader, Bodies) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string body;
  };
  const Case cases[] = {
      {"length any case, no blank", {ok + "CONTENT-LENGTH:3\r\n\r\nabcdef"}, "abc"},
      {"length with trailing blank", {ok + "content-length: 3 \r\n\r\nabc"}, "abc"},
      {"chunk with extension", {ok + "Transfer-Encoding: Chunked\r\n\r\n1a;ext=1\r\n" + std::string(26, 'z') + "\r\n0\r\nx-t: 1\r\n\r\n"},
       std::string(26, 'z')},
      {"to the end", {ok + "\r\nab", "cd"}, "abcd"},
      {"no content", {"HTTP/1.1 204 No Content\r\ncontent-length: 9\r\n\r\n"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = readAll(c.chunks);
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.body, c.body);
  }
}

TEST(HttpReader, LargeBodyInSmallPiecesIsReadInLinearTime) {
  // Copying the buffer on every piece makes 16 MiB in 16 KiB pieces take
  // minutes; linear buffering takes well under a second.
  const size_t size = HttpReader::kMaxBody, piece = 16 * 1024;
  std::vector<std::string> chunks{"HTTP/1.1 200 OK\r\ncontent-length: " + std::to_string(size) + "\r\n\r\n"};
  for (size_t sent = 0; sent < size; sent += piece) chunks.emplace_back(piece, 'b');
  auto start = std::chrono::steady_clock::now();
  auto r = readAll(chunks);
  // A loose bound: it guards against quadratic copying (minutes), not speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ASSERT_TRUE(r.body);
  EXPECT_EQ(r.body->size(), size);
}

TEST(HttpReader, UpgradeHandsOnTheBytesAfterTheHead) {
  FakeLoop loop;
  HttpReader reader;
  auto head = reader.head();
  reader.feed("HTTP/1.1 101 Switching Protocols\r\nupgrade: websocket\r\n\r\n\x81\x02hi");
  loop.runUntilIdle();
  ASSERT_EQ(head.value().status, 101);
  auto body = reader.body(head.value());
  loop.runUntilIdle();
  EXPECT_EQ(body.value(), "");
  std::string rest;
  bool ended = false;
  reader.remaining([&](std::string b) { rest += b; }, [&](std::exception_ptr) { ended = true; });
  reader.feed("more");
  reader.end();
  EXPECT_EQ(rest, "\x81\x02himore");
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace corvane
