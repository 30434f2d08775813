// The WebSocket codec on hostile server bytes: the events are the same
// wherever the stream is cut, no message exceeds the cap, and a failure or
// close ends the events.
#include "app/ws/web_socket_codec.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

namespace {

constexpr size_t kCap = 4096;

std::vector<WebSocketCodec::Event> feedInPieces(std::string_view stream, size_t cut) {
  WebSocketCodec codec(kCap);
  std::vector<WebSocketCodec::Event> out;
  for (std::string_view piece : {stream.substr(0, cut), stream.substr(cut)}) {
    for (auto& e : codec.feed(piece)) out.push_back(std::move(e));
  }
  return out;
}

bool same(const WebSocketCodec::Event& a, const WebSocketCodec::Event& b) {
  return a.kind == b.kind && a.binary == b.binary && a.data == b.data && a.closeCode == b.closeCode &&
         a.closeReason == b.closeReason;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [stream, cut] = fuzz::cutInput(data, size);
  auto whole = feedInPieces(stream, stream.size());
  auto split = feedInPieces(stream, cut);
  FUZZ_CHECK(whole.size() == split.size());
  for (size_t i = 0; i < whole.size(); ++i) FUZZ_CHECK(same(whole[i], split[i]));
  for (size_t i = 0; i < whole.size(); ++i) {
    const auto& e = whole[i];
    if (e.kind == WebSocketCodec::Event::message) FUZZ_CHECK(e.data.size() <= kCap);
    if (e.kind == WebSocketCodec::Event::ping) FUZZ_CHECK(e.data.size() <= 125);
    bool ends = e.kind == WebSocketCodec::Event::failure || e.kind == WebSocketCodec::Event::close;
    if (ends) FUZZ_CHECK(i + 1 == whole.size());
  }
  return 0;
}
