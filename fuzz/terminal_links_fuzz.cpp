// Link detection over hostile terminal output, and the URI splitter on its
// own: every link found is a web address with a host or a media path, its
// spans lie inside the buffer and cover the cell it was found at, and a
// second look gives the same answer. A split URI keeps its parts apart.
#include <algorithm>

#include "app/terminal/terminal_emulator.h"
#include "app/terminal/terminal_links.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

namespace {

bool lowerSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

void checkUri(std::string_view text) {
  const std::optional<TerminalUri> uri = parseTerminalUri(text);
  if (!uri) return;
  FUZZ_CHECK(std::all_of(uri->scheme.begin(), uri->scheme.end(), lowerSchemeChar));
  FUZZ_CHECK(uri->path.find_first_of("?#") == std::string::npos);
  FUZZ_CHECK(uri->query.find('#') == std::string::npos);
  if (!uri->hasAuthority) FUZZ_CHECK(uri->host.empty());
  if (uri->host.starts_with('[')) FUZZ_CHECK(uri->host.ends_with(']'));
  FUZZ_CHECK(uri->path.size() + uri->query.size() + uri->fragment.size() + uri->host.size() <= text.size());
}

bool acceptable(const std::string& link) {
  if (isMediaPath(link)) return true;
  const std::optional<TerminalUri> uri = parseTerminalUri(link);
  if (!uri) return false;
  if ((uri->scheme == "http" || uri->scheme == "https") && !uri->host.empty()) return true;
  return uri->scheme == "file" && isMediaPath(uri->path);
}

void checkSpans(const TerminalBuffer& b, TerminalLinkCell cell, const std::vector<TerminalLinkSpan>& spans) {
  FUZZ_CHECK(!spans.empty());
  bool covers = false;
  for (size_t i = 0; i < spans.size(); ++i) {
    const TerminalLinkSpan& s = spans[i];
    FUZZ_CHECK(s.row >= 0 && static_cast<size_t>(s.row) < b.lineCount());
    FUZZ_CHECK(s.start >= 0 && s.start <= s.end && s.end < b.cols());
    if (i > 0) FUZZ_CHECK(s.row > spans[i - 1].row);
    covers = covers || (s.row == cell.row && s.start <= cell.col && cell.col <= s.end);
  }
  FUZZ_CHECK(covers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  checkUri(fuzz::textOf(data, size));
  if (size < 2) return 0;
  // The first byte picks the width, the second where the probes start.
  const int cols = 8 + data[0] % 73;
  const int probeStart = data[1];
  TerminalEmulator term(cols, 6, 40);
  term.write(fuzz::textOf(data + 2, size - 2));
  const TerminalBuffer& b = term.buffer();
  // A few cells of every line: probing all of them costs too much per input.
  for (size_t row = 0; row < b.lineCount(); ++row) {
    for (int k = 0; k < 4; ++k) {
      const TerminalLinkCell cell{.col = (probeStart + k * 7 + static_cast<int>(row) * 3) % cols,
                                  .row = static_cast<int>(row)};
      const std::optional<std::string> link = terminalLinkAt(b, cell);
      FUZZ_CHECK(terminalLinkAt(b, cell) == link);
      if (!link) continue;
      FUZZ_CHECK(!link->empty() && link->size() <= 3 * 8192);
      FUZZ_CHECK(acceptable(*link));
      checkSpans(b, cell, terminalLinkSpans(b, cell, *link));
    }
  }
  return 0;
}
