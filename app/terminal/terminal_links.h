// Links in a terminal's buffer: the web address or media file path under a
// cell, and the cells it covers.
//
//   std::optional<std::string> link = terminalLinkAt(term.buffer(), {.col = 12, .row = 40});
//   std::vector<TerminalLinkSpan> spans = terminalLinkSpans(term.buffer(), {.col = 12, .row = 40}, *link);
//
// Only http/https addresses with a host and paths of media files (images,
// videos, HTML pages, PDFs) are links. A link comes from the cell's OSC 8
// target, a Markdown link, quoted or bracketed text, a bare address or a
// media path. An address soft-wrapped by the terminal, or wrapped by the
// printing program at the width of its box, is joined back into one.
// Everything is computed from the buffer at the call, with bounded work
// (17 rows and 8192 UTF-16 units per logical line, 8 lines joined), so it
// can run on every pointer move.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/terminal/terminal_buffer.h"

namespace corvane {

// A cell of the buffer: column, and line (0 is the oldest scrollback line).
struct TerminalLinkCell {
  int col = 0;
  int row = 0;
  bool operator==(const TerminalLinkCell&) const = default;
};

// The columns `start` to `end` (inclusive) of one row that a link covers.
struct TerminalLinkSpan {
  int end = 0;
  int row = 0;
  int start = 0;
  bool operator==(const TerminalLinkSpan&) const = default;
};

// The text ends in a media file extension (case-insensitive).
bool isMediaPath(std::string_view text);

// The link under the cell (UTF-8), or none.
std::optional<std::string> terminalLinkAt(const TerminalBuffer& buffer, TerminalLinkCell cell);

// The spans of `link` around the cell, in row order; empty when the cell
// shows no part of it.
std::vector<TerminalLinkSpan> terminalLinkSpans(const TerminalBuffer& buffer, TerminalLinkCell cell,
                                                const std::string& link);

// A URI reference split as RFC 3986 reads it, leniently: characters not
// allowed in URIs are kept, but a bad port or an unclosed IPv6 host fails.
struct TerminalUri {
  std::string scheme;  // lower case; empty when there is none
  bool hasAuthority = false;
  std::string host;
  std::string path;
  std::string query;
  std::string fragment;
};
std::optional<TerminalUri> parseTerminalUri(std::string_view text);

}  // namespace corvane
