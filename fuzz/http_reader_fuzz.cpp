// The HTTP/1.1 answer reader on hostile bytes: the head, body or failure
// are the same wherever the stream is cut, and the body stays within the
// limit.
#include "app/ws/http_reader.h"
#include "app/ws/pipe_failure.h"
#include "fuzz/fuzz_check.h"
#include "ui/foundation/fake_loop.h"

using namespace corvane;

namespace {

struct Read {
  int status = -1;
  PipeHeaders headers;
  std::optional<std::string> body;
  std::string failure;
  bool operator==(const Read&) const = default;
};

Read readInPieces(std::string_view stream, size_t cut) {
  FakeLoop loop;
  HttpReader reader;
  Read out;
  auto run = [&]() -> Future<void> {
    try {
      HttpHead head = co_await reader.head();
      out.status = head.status;
      out.headers = head.headers;
      out.body = co_await reader.body(head);
    } catch (const PipeFailure& e) {
      out.failure = e.what();
    }
  };
  auto f = run();
  for (std::string_view piece : {stream.substr(0, cut), stream.substr(cut)}) {
    reader.feed(std::string(piece));
    loop.runUntilIdle();
  }
  reader.end();
  loop.runUntilIdle();
  FUZZ_CHECK(f.isComplete());
  f.value();  // any failure other than the reader's own escapes here
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [stream, cut] = fuzz::cutInput(data, size);
  Read whole = readInPieces(stream, stream.size());
  Read split = readInPieces(stream, cut);
  FUZZ_CHECK(whole == split);
  if (whole.body) FUZZ_CHECK(whole.body->size() <= HttpReader::kMaxBody);
  return 0;
}
