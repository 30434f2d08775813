#include "app/terminal/terminal_links.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

namespace corvane {
namespace {

using icu::UnicodeString;

constexpr int kMaxLineRows = 16;     // rows beyond the first of one logical line
constexpr int kMaxTextUnits = 8192;  // UTF-16 units of a line or a joined text
constexpr size_t kMaxJoined = 8;     // logical lines joined into one address
constexpr int kParagraphScan = 16;   // neighbour rows scanned each way
constexpr int32_t kRegexStepLimit = 50;  // the engine's time limit, in its steps

// The pattern set. Each is compiled once; matchers are made per text.
enum class LinkPattern {
  mediaSuffix,
  webTarget,
  trailingWebTarget,
  webScheme,
  quotedTarget,
  markdownLink,
  relativeMedia,
  absoluteMedia,
  bareMediaSuffix,
  continuationToken,
  listMarker,
  trailingPunctuation,
  driveLetter,
  count,
};

#define CORVANE_MEDIA "png|jpe?g|gif|webp|avif|heic|heif|bmp|tiff?|svg|ico|mp4|m4v|mov|webm|mkv|avi|mpe?g|ogv|3gp|html?|pdf"

const icu::RegexPattern& compiledPattern(LinkPattern which) {
  struct Source {
    const char16_t* text;
    bool caseInsensitive;
  };
  static const std::array<Source, static_cast<size_t>(LinkPattern::count)> kSources = {{
      {u"\\.(?:" CORVANE_MEDIA ")$", true},
      {u"https?://[^\\s<>`\"']+", true},
      {u"https?://[^\\s<>`\"']+$", true},
      {u"^https?://", true},
      {u"`([^`\\r\\n]+)`|\"([^\"\\r\\n]+)\"|'([^'\\r\\n]+)'|<([^<>\\r\\n]+)>", false},
      {u"!?\\[[^\\]\\r\\n]*\\]\\((<[^>\\r\\n]+>|(?:[^()\\r\\n]|\\([^()\\r\\n]*\\))+)\\)", false},
      {u"(?:^|[\\s<>`\"'()\\[\\]])([^\\s<>`\"'()\\[\\]]+\\.(?:" CORVANE_MEDIA "))(?=$|[\\s)\\]}>.,;:!?])", true},
      {u"(?:^|[\\s(\\[<='\"`])((?:file://|~/|/(?!/)|[a-z]:[\\\\/]|\\.{1,2}/)[^<>\\r\\n`\"|]*?\\.(?:" CORVANE_MEDIA
       "))(?=$|[\\s)\\]}>.,;:!?])",
       true},
      {u"\\.(?:" CORVANE_MEDIA ")(?=$|[\\s)\\]}>.,;:!?])", true},
      {u"^(?:[A-Za-z0-9]|[/._~%?#=\\&+\\-](?=[^\\s<>`\"']))[^\\s<>`\"']*", false},
      {u"^\\d+[.)]$", false},
      {u"[.,;:!?]+$", false},
      {u"^[a-z]:[\\\\/]", true},
  }};
  static const std::array<std::unique_ptr<icu::RegexPattern>, static_cast<size_t>(LinkPattern::count)> kCompiled =
      [] {
        std::array<std::unique_ptr<icu::RegexPattern>, static_cast<size_t>(LinkPattern::count)> out;
        for (size_t i = 0; i < kSources.size(); ++i) {
          UErrorCode status = U_ZERO_ERROR;
          UParseError parseError;
          out[i].reset(icu::RegexPattern::compile(UnicodeString(kSources[i].text),
                                                  kSources[i].caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0,
                                                  parseError, status));
          if (U_FAILURE(status)) std::abort();  // a fault in the table above
        }
        return out;
      }();
  return *kCompiled[static_cast<size_t>(which)];
}

#undef CORVANE_MEDIA

// One match: the whole extent and groups 1 to 4 (-1 where a group did not
// take part).
struct LinkMatch {
  int start = 0;
  int end = 0;
  std::array<int, 5> groupStart{-1, -1, -1, -1, -1};
  std::array<int, 5> groupEnd{-1, -1, -1, -1, -1};

  bool contains(int offset) const { return start <= offset && offset < end; }
  bool has(int g) const { return groupStart[static_cast<size_t>(g)] >= 0; }
  UnicodeString group(const UnicodeString& text, int g) const {
    const auto i = static_cast<size_t>(g);
    return UnicodeString(text, groupStart[i], groupEnd[i] - groupStart[i]);
  }
};

// The matches of one pattern over one text, pulled one at a time. A time-out
// of the engine ends the matches there.
class MatchRun {
 public:
  MatchRun(LinkPattern which, const UnicodeString& text) : text_(text) {
    UErrorCode status = U_ZERO_ERROR;
    matcher_.reset(compiledPattern(which).matcher(text_, status));
    if (U_FAILURE(status)) {
      matcher_.reset();
      return;
    }
    matcher_->setTimeLimit(kRegexStepLimit, status);
  }

  // The match at `index`, pulling further ones as needed.
  const LinkMatch* at(size_t index) {
    while (found_.size() <= index && matcher_) {
      UErrorCode status = U_ZERO_ERROR;
      if (!matcher_->find(status) || U_FAILURE(status)) {
        matcher_.reset();
        break;
      }
      LinkMatch m;
      m.start = matcher_->start(status);
      m.end = matcher_->end(status);
      const int groups = std::min(matcher_->groupCount(), 4);
      for (int g = 1; g <= groups; ++g) {
        const int s = matcher_->start(g, status);
        if (s >= 0) {
          m.groupStart[static_cast<size_t>(g)] = s;
          m.groupEnd[static_cast<size_t>(g)] = matcher_->end(g, status);
        }
      }
      if (U_FAILURE(status)) {
        matcher_.reset();
        break;
      }
      found_.push_back(m);
    }
    return index < found_.size() ? &found_[index] : nullptr;
  }

 private:
  UnicodeString text_;  // the matcher reads this copy
  std::unique_ptr<icu::RegexMatcher> matcher_;
  std::vector<LinkMatch> found_;
};

std::string toUtf8(const UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool isSpaceUnit(UChar c) { return u_isUWhiteSpace(c) || c == 0xFEFF; }

int trimmedEnd(const UnicodeString& text) {
  int end = text.length();
  while (end > 0 && isSpaceUnit(text[end - 1])) --end;
  return end;
}

int leadingSpaces(const UnicodeString& text) {
  int i = 0;
  while (i < text.length() && isSpaceUnit(text[i])) ++i;
  return i;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isSchemeChar(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The paint value of a cell: its foreground colour word and underline.
uint64_t paintOf(const TerminalCell& cell) {
  const uint64_t word = static_cast<uint64_t>(cell.fg.kind) << 32 | cell.fg.value;
  return word << 1 | (cell.underline ? 1u : 0u);
}

int cellCount(const TerminalBuffer& buffer, const TerminalRow& row) {
  return std::max(buffer.cols(), static_cast<int>(row.cells.size()));
}

bool blankCell(const TerminalCell& cell) { return cell.codePoint == 0 || cell.codePoint == U' '; }

}  // namespace

// ---------------------------------------------------------------------------
// URI references

std::optional<TerminalUri> parseTerminalUri(std::string_view text) {
  TerminalUri uri;
  std::string_view rest = text;
  size_t i = 0;
  while (i < rest.size() && isSchemeChar(rest[i], i == 0)) ++i;
  if (i > 0 && i < rest.size() && rest[i] == ':') {
    uri.scheme = lowerAscii(rest.substr(0, i));
    rest.remove_prefix(i + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    uri.hasAuthority = true;
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view port;
    if (authority.starts_with('[')) {
      const size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      uri.host = std::string(authority.substr(0, close + 1));
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        port = after.substr(1);
      }
    } else {
      const size_t colon = authority.rfind(':');
      uri.host = std::string(authority.substr(0, colon));
      if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  }
  const size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    uri.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  const size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    uri.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  uri.path = std::string(rest);
  return uri;
}

namespace {

bool matchesAnywhere(LinkPattern which, const UnicodeString& text) {
  MatchRun run(which, text);
  return run.at(0) != nullptr;
}

bool isMediaText(const UnicodeString& text) { return matchesAnywhere(LinkPattern::mediaSuffix, text); }

bool isWebUri(const std::optional<TerminalUri>& uri) {
  return uri && (uri->scheme == "http" || uri->scheme == "https") && !uri->host.empty();
}

// ---------------------------------------------------------------------------
// Logical lines and the per-call cache

struct LogicalLine {
  int firstRow = 0;
  int lastRow = 0;
  UnicodeString text;
  std::vector<uint64_t> paints;  // one per UTF-16 unit of text
  std::optional<int> column;
  std::vector<std::vector<int>> offsets;  // per row, per cell (retained lines only)

  int leadingBlanks() const { return leadingSpaces(text); }
  int lastVisible() const { return trimmedEnd(text) - 1; }

  LogicalLine at(TerminalLinkCell cell) const {
    LogicalLine copy = *this;
    copy.column.reset();
    if (cell.row >= firstRow && cell.row <= lastRow && cell.col >= 0) {
      const std::vector<int>& row = offsets[static_cast<size_t>(cell.row - firstRow)];
      if (static_cast<size_t>(cell.col) < row.size()) copy.column = row[static_cast<size_t>(cell.col)];
    }
    return copy;
  }
};

struct LineFacts {
  bool continues = false;
  int length = 0;
  bool single = false;
};

struct StringKey {
  size_t operator()(const UnicodeString& s) const { return static_cast<size_t>(s.hashCode()); }
};

// Results for one run of many lookups over an unchanged buffer. Every
// function below asks it first when given one; the answers are the same
// with and without it.
class LinkLookup {
 public:
  explicit LinkLookup(const TerminalBuffer& buffer) : buffer(buffer) {}

  const TerminalBuffer& buffer;
  std::unordered_map<int, std::shared_ptr<const LogicalLine>> lines;  // null: the build failed
  std::map<std::pair<LinkPattern, UnicodeString>, std::unique_ptr<MatchRun>> matches;
  std::unordered_map<UnicodeString, bool, StringKey> targets;
  std::unordered_map<UnicodeString, UnicodeString, StringKey> trimmed;
  std::unordered_map<UnicodeString, std::optional<int>, StringKey> urlCuts;
  std::unordered_map<int, bool> boxCuts;
  std::unordered_map<UnicodeString, LineFacts, StringKey> facts;
};

// The matches of a pattern over a text: through the cache when given, else
// a run of its own held by `local`.
MatchRun& matchesOf(LinkPattern which, const UnicodeString& text, LinkLookup* cache,
                    std::unique_ptr<MatchRun>& local) {
  if (cache) {
    std::unique_ptr<MatchRun>& slot = cache->matches[{which, text}];
    if (!slot) slot = std::make_unique<MatchRun>(which, text);
    return *slot;
  }
  local = std::make_unique<MatchRun>(which, text);
  return *local;
}

std::optional<LogicalLine> buildLogicalLine(const TerminalBuffer& buffer, int row,
                                            std::optional<TerminalLinkCell> cell, bool retainOffsets) {
  const int count = static_cast<int>(buffer.lineCount());
  auto wrapped = [&](int r) { return buffer.line(static_cast<size_t>(r)).wrapped; };
  int first = row;
  while (first > 0 && wrapped(first)) {
    if (row - first >= kMaxLineRows) return std::nullopt;
    --first;
  }
  int last = row;
  while (last + 1 < count && wrapped(last + 1)) {
    if (last - first >= kMaxLineRows) return std::nullopt;
    ++last;
  }
  LogicalLine line;
  line.firstRow = first;
  line.lastRow = last;
  for (int r = first; r <= last; ++r) {
    const TerminalRow& data = buffer.line(static_cast<size_t>(r));
    const int cells = cellCount(buffer, data);
    std::vector<int>* offsets = nullptr;
    if (retainOffsets) offsets = &line.offsets.emplace_back();
    bool afterWide = false;
    int wideOffset = 0;
    for (int c = 0; c < cells; ++c) {
      const TerminalCell& cellData = data.cell(c);
      const bool asked = cell && cell->row == r && cell->col == c;
      if (afterWide) {
        afterWide = false;
        if (asked) line.column = wideOffset;
        if (offsets) offsets->push_back(wideOffset);
        continue;
      }
      const int offset = line.text.length();
      if (asked) line.column = offset;
      if (offsets) offsets->push_back(offset);
      const char32_t cp = cellData.codePoint == 0 ? U' ' : cellData.codePoint;
      line.text.append(static_cast<UChar32>(cp));
      const uint64_t paint = paintOf(cellData);
      line.paints.resize(static_cast<size_t>(line.text.length()), paint);
      if (cellData.width == 2) {
        afterWide = true;
        wideOffset = offset;
      }
      if (line.text.length() > kMaxTextUnits) return std::nullopt;
    }
  }
  return line;
}

std::optional<LogicalLine> logicalLine(const TerminalBuffer& buffer, int row, std::optional<TerminalLinkCell> cell,
                                       LinkLookup* cache) {
  if (!cache) return buildLogicalLine(buffer, row, cell, false);
  auto it = cache->lines.find(row);
  if (it == cache->lines.end()) {
    std::optional<LogicalLine> built = buildLogicalLine(buffer, row, std::nullopt, true);
    std::shared_ptr<const LogicalLine> shared;
    if (built) shared = std::make_shared<const LogicalLine>(std::move(*built));
    if (shared) {
      for (int r = shared->firstRow; r <= shared->lastRow; ++r) cache->lines[r] = shared;
    }
    it = cache->lines.insert_or_assign(row, shared).first;
  }
  if (!it->second) return std::nullopt;
  if (cell) return it->second->at(*cell);
  LogicalLine copy = *it->second;
  copy.column.reset();
  return copy;
}

// ---------------------------------------------------------------------------
// Targets and addresses

bool isTarget(const UnicodeString& text, LinkLookup* cache) {
  if (cache) {
    if (auto it = cache->targets.find(text); it != cache->targets.end()) return it->second;
  }
  const std::string utf8 = toUtf8(text);
  bool result = false;
  if (const std::optional<TerminalUri> uri = parseTerminalUri(utf8)) {
    if (uri->scheme == "http" || uri->scheme == "https") {
      result = !uri->host.empty();
    } else if (uri->scheme == "file") {
      result = isMediaPath(uri->path);
    } else if (!uri->scheme.empty()) {
      result = matchesAnywhere(LinkPattern::driveLetter, text) && isMediaText(text);
    } else {
      result = isMediaText(text);
    }
  }
  if (cache) cache->targets.emplace(text, result);
  return result;
}

// Counts of the pair's opening and closing characters.
std::pair<int, int> bracketCounts(const UnicodeString& text, UChar open, UChar close) {
  int opens = 0;
  int closes = 0;
  for (int i = 0; i < text.length(); ++i) {
    if (text[i] == open) ++opens;
    if (text[i] == close) ++closes;
  }
  return {opens, closes};
}

bool unbalancedClose(const UnicodeString& text, UChar open, UChar close) {
  if (text.isEmpty() || text[text.length() - 1] != close) return false;
  const auto [opens, closes] = bracketCounts(text, open, close);
  return closes > opens;
}

int punctuationRunStart(const UnicodeString& text) {
  int end = text.length();
  while (end > 0) {
    const UChar c = text[end - 1];
    if (c != '.' && c != ',' && c != ';' && c != ':' && c != '!' && c != '?') break;
    --end;
  }
  return end;
}

UnicodeString trimWebPunctuation(const UnicodeString& url, LinkLookup* cache) {
  if (cache) {
    if (auto it = cache->trimmed.find(url); it != cache->trimmed.end()) return it->second;
  }
  UnicodeString out(url, 0, punctuationRunStart(url));
  for (const auto& [open, close] : {std::pair<UChar, UChar>{'(', ')'}, std::pair<UChar, UChar>{'[', ']'}}) {
    while (unbalancedClose(out, open, close)) out.truncate(out.length() - 1);
  }
  if (cache) cache->trimmed.emplace(url, out);
  return out;
}

// Where an address at the end of the text starts, or none.
std::optional<int> urlCutAt(const UnicodeString& text, LinkLookup* cache) {
  if (cache) {
    if (auto it = cache->urlCuts.find(text); it != cache->urlCuts.end()) return it->second;
  }
  std::optional<int> result;
  const UnicodeString trimmed(text, 0, trimmedEnd(text));
  std::unique_ptr<MatchRun> local;
  if (const LinkMatch* m = matchesOf(LinkPattern::trailingWebTarget, trimmed, cache, local).at(0)) {
    const UnicodeString url(trimmed, m->start, m->end - m->start);
    if (isTarget(url, cache)) {
      const UnicodeString rest(url, 0, punctuationRunStart(url));
      if (!unbalancedClose(rest, '(', ')') && !unbalancedClose(rest, '[', ']')) result = m->start;
    }
  }
  if (cache) cache->urlCuts.emplace(text, result);
  return result;
}

std::optional<UnicodeString> linkInText(const UnicodeString& text, int offset, LinkLookup* cache) {
  if (offset < 0 || offset >= text.length()) return std::nullopt;
  std::unique_ptr<MatchRun> local;
  {
    MatchRun& run = matchesOf(LinkPattern::markdownLink, text, cache, local);
    for (size_t i = 0; const LinkMatch* m = run.at(i); ++i) {
      if (m->start > offset) break;
      if (!m->contains(offset)) continue;
      UnicodeString target = m->group(text, 1);
      if (target.length() >= 2 && target[0] == '<' && target[target.length() - 1] == '>') {
        target = UnicodeString(target, 1, target.length() - 2);
      }
      if (isTarget(target, cache)) return target;
      return std::nullopt;
    }
  }
  {
    MatchRun& run = matchesOf(LinkPattern::quotedTarget, text, cache, local);
    for (size_t i = 0; const LinkMatch* m = run.at(i); ++i) {
      if (m->start > offset) break;
      if (!m->contains(offset)) continue;
      for (int g = 1; g <= 4; ++g) {
        if (!m->has(g)) continue;
        UnicodeString target = m->group(text, g);
        if (isTarget(target, cache)) return target;
        break;
      }
    }
  }
  {
    MatchRun& run = matchesOf(LinkPattern::webTarget, text, cache, local);
    for (size_t i = 0; const LinkMatch* m = run.at(i); ++i) {
      if (m->start > offset) break;
      if (!m->contains(offset)) continue;
      const UnicodeString url = trimWebPunctuation(UnicodeString(text, m->start, m->end - m->start), cache);
      if (offset < m->start + url.length() && isTarget(url, cache)) return url;
      return std::nullopt;
    }
  }
  if (matchesOf(LinkPattern::bareMediaSuffix, text, cache, local).at(0) == nullptr) return std::nullopt;
  for (LinkPattern which : {LinkPattern::absoluteMedia, LinkPattern::relativeMedia}) {
    MatchRun& run = matchesOf(which, text, cache, local);
    for (size_t i = 0; const LinkMatch* m = run.at(i); ++i) {
      if (!m->has(1)) continue;
      const int length = m->groupEnd[1] - m->groupStart[1];
      if (offset < m->end - length || offset >= m->end) continue;
      UnicodeString path = m->group(text, 1);
      if (isTarget(path, cache)) return path;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Row and line measures

int visibleWidth(const TerminalBuffer& buffer, int row) {
  const TerminalRow& data = buffer.line(static_cast<size_t>(row));
  for (int c = static_cast<int>(data.cells.size()) - 1; c >= 0; --c) {
    const TerminalCell& cell = data.cells[static_cast<size_t>(c)];
    if (!blankCell(cell)) return c + std::max<int>(cell.width, 1);
  }
  return 0;
}

int firstVisibleCell(const TerminalBuffer& buffer, int row) {
  const TerminalRow& data = buffer.line(static_cast<size_t>(row));
  for (size_t c = 0; c < data.cells.size(); ++c) {
    if (!blankCell(data.cells[c])) return static_cast<int>(c);
  }
  return cellCount(buffer, data);
}

int paragraphWidth(const TerminalBuffer& buffer, int row) {
  int widest = visibleWidth(buffer, row);
  const int count = static_cast<int>(buffer.lineCount());
  for (int direction : {-1, 1}) {
    for (int step = 1, r = row + direction; step <= kParagraphScan && r >= 0 && r < count; ++step, r += direction) {
      const int width = visibleWidth(buffer, r);
      if (width == 0) break;
      widest = std::max(widest, width);
    }
  }
  return widest;
}

bool cutAtBoxWidth(const TerminalBuffer& buffer, const LogicalLine& line, LinkLookup* cache) {
  if (cache) {
    if (auto it = cache->boxCuts.find(line.lastRow); it != cache->boxCuts.end()) return it->second;
  }
  const int width = visibleWidth(buffer, line.lastRow);
  const bool result = width >= 1 && width >= paragraphWidth(buffer, line.lastRow);
  if (cache) cache->boxCuts.emplace(line.lastRow, result);
  return result;
}

bool paintContinues(const LogicalLine& upper, const LogicalLine& lower) {
  const int upperLast = upper.lastVisible();
  const int lowerFirst = lower.leadingBlanks();
  if (upperLast < 0 || lowerFirst >= lower.text.length()) return false;
  return upper.paints[static_cast<size_t>(upperLast)] == lower.paints[static_cast<size_t>(lowerFirst)];
}

LineFacts lineFacts(const LogicalLine& line, LinkLookup* cache) {
  if (cache) {
    if (auto it = cache->facts.find(line.text); it != cache->facts.end()) return it->second;
  }
  LineFacts facts;
  const int lead = line.leadingBlanks();
  const UnicodeString rest(line.text, lead);
  std::unique_ptr<MatchRun> local;
  if (const LinkMatch* m = matchesOf(LinkPattern::continuationToken, rest, cache, local).at(0)) {
    const UnicodeString token(rest, m->start, m->end - m->start);
    facts.length = m->end - m->start;
    facts.continues = !matchesAnywhere(LinkPattern::webScheme, token) &&
                      !matchesAnywhere(LinkPattern::listMarker, token);
  }
  const int end = trimmedEnd(line.text);
  facts.single = end > lead;
  for (int i = lead; i < end && facts.single; ++i) facts.single = !isSpaceUnit(line.text[i]);
  if (cache) cache->facts.emplace(line.text, facts);
  return facts;
}

struct Spliced {
  UnicodeString text;
  std::optional<int> column;
};

std::optional<Spliced> splice(const std::vector<LogicalLine>& lines, std::optional<size_t> pointer) {
  Spliced out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const LogicalLine& line = lines[i];
    const int start = i == 0 ? 0 : line.leadingBlanks();
    const int end = i + 1 == lines.size() ? line.text.length() : std::max(start, trimmedEnd(line.text));
    if (pointer == i) {
      if (!line.column) return std::nullopt;
      const int at = *line.column - start;
      if (at < 0 || at >= end - start) return std::nullopt;
      out.column = out.text.length() + at;
    }
    out.text.append(line.text, start, end - start);
    if (out.text.length() > kMaxTextUnits) return std::nullopt;
  }
  return out;
}

bool cutThroughout(const TerminalBuffer& buffer, const std::vector<LogicalLine>& lines, LinkLookup* cache) {
  const LogicalLine& first = lines.front();
  const std::optional<int> urlStart = urlCutAt(first.text, cache);
  if (!urlStart) return false;
  const int lastVisible = first.lastVisible();
  if (lastVisible < 0) return false;
  const uint64_t p = first.paints[static_cast<size_t>(lastVisible)];
  int before = *urlStart - 1;
  while (before >= 0 && first.text[before] == ' ') --before;
  bool styled = false;
  if (before < 0) {
    styled = (p & 1) != 0 || p != first.paints.front();
  } else {
    styled = p != first.paints[static_cast<size_t>(before)];
  }
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const bool joins = styled ? paintContinues(lines[i], lines[i + 1]) : cutAtBoxWidth(buffer, lines[i], cache);
    if (!joins) return false;
  }
  return true;
}

bool hasWebScheme(const UnicodeString& link) {
  const std::optional<TerminalUri> uri = parseTerminalUri(toUtf8(link));
  return uri && (uri->scheme == "http" || uri->scheme == "https");
}

std::optional<UnicodeString> linkAt(const TerminalBuffer& buffer, TerminalLinkCell cell, LinkLookup* cache) {
  const int count = static_cast<int>(buffer.lineCount());
  if (cell.row < 0 || cell.row >= count || cell.col < 0) return std::nullopt;
  const TerminalRow& rowData = buffer.line(static_cast<size_t>(cell.row));
  if (cell.col >= cellCount(buffer, rowData)) return std::nullopt;
  if (const uint32_t id = rowData.cell(cell.col).link) {
    const std::string& target = buffer.linkTarget(id);
    if (isWebUri(parseTerminalUri(target))) return UnicodeString::fromUTF8(target);
  }
  std::optional<LogicalLine> pointerLine = logicalLine(buffer, cell.row, cell, cache);
  if (!pointerLine || !pointerLine->column) return std::nullopt;
  const int column = *pointerLine->column;
  const std::optional<UnicodeString> single = linkInText(pointerLine->text, column, cache);
  const std::optional<int> cut = urlCutAt(pointerLine->text, cache);
  const LineFacts pointerFacts = lineFacts(*pointerLine, cache);

  std::vector<LogicalLine> group{*pointerLine};
  size_t pointerIndex = 0;
  const int lead = pointerLine->leadingBlanks();
  if (column >= lead && column < lead + pointerFacts.length && pointerFacts.continues) {
    while (group.front().firstRow > 0 && group.size() < kMaxJoined) {
      std::optional<LogicalLine> above = logicalLine(buffer, group.front().firstRow - 1, std::nullopt, cache);
      if (!above) break;
      if (!lineFacts(group.front(), cache).continues) break;
      if (!paintContinues(*above, group.front()) && !cutAtBoxWidth(buffer, *above, cache)) break;
      if (urlCutAt(above->text, cache)) {
        group.insert(group.begin(), std::move(*above));
        ++pointerIndex;
        break;
      }
      if (!lineFacts(*above, cache).single) break;
      group.insert(group.begin(), std::move(*above));
      ++pointerIndex;
    }
  }
  if ((cut && column >= *cut) || pointerFacts.single) {
    while (group.back().lastRow + 1 < count) {
      std::optional<LogicalLine> below = logicalLine(buffer, group.back().lastRow + 1, std::nullopt, cache);
      if (!below) break;
      if (!lineFacts(*below, cache).continues) break;
      if (!paintContinues(group.back(), *below) && !cutAtBoxWidth(buffer, group.back(), cache)) break;
      const std::optional<Spliced> joined = splice(group, std::nullopt);
      if (!urlCutAt(joined ? joined->text : UnicodeString(), cache)) break;
      if (group.size() >= kMaxJoined) return std::nullopt;
      const bool single = lineFacts(*below, cache).single;
      group.push_back(std::move(*below));
      if (!single) break;
    }
  }
  if (group.size() == 1) return single;
  if (!cutThroughout(buffer, group, cache)) return single;
  const std::optional<Spliced> joined = splice(group, pointerIndex);
  if (!joined || !joined->column) return single;
  std::optional<UnicodeString> link = linkInText(joined->text, *joined->column, cache);
  if (link && hasWebScheme(*link)) return link;
  return single;
}

}  // namespace

bool isMediaPath(std::string_view text) {
  return isMediaText(UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
}

std::optional<std::string> terminalLinkAt(const TerminalBuffer& buffer, TerminalLinkCell cell) {
  std::optional<UnicodeString> link = linkAt(buffer, cell, nullptr);
  if (!link) return std::nullopt;
  return toUtf8(*link);
}

std::vector<TerminalLinkSpan> terminalLinkSpans(const TerminalBuffer& buffer, TerminalLinkCell cell,
                                                const std::string& link) {
  const int count = static_cast<int>(buffer.lineCount());
  if (cell.row < 0 || cell.row >= count) return {};
  const UnicodeString wanted = UnicodeString::fromUTF8(link);
  auto linkOfCell = [&](int row, int col) -> const std::string* {
    const uint32_t id = buffer.line(static_cast<size_t>(row)).cell(col).link;
    return id ? &buffer.linkTarget(id) : nullptr;
  };
  const std::string* own = cell.col >= 0 ? linkOfCell(cell.row, cell.col) : nullptr;
  const bool explicitLink = own && *own == link;
  LinkLookup lookup(buffer);
  auto hit = [&](int row, int col) {
    if (explicitLink) {
      const std::string* target = linkOfCell(row, col);
      return target && *target == link;
    }
    const std::optional<UnicodeString> found = linkAt(buffer, {.col = col, .row = row}, &lookup);
    return found && *found == wanted;
  };
  auto walk = [&](int row, int col) -> std::optional<TerminalLinkSpan> {
    if (col < 0 || row < 0 || row >= count || !hit(row, col)) return std::nullopt;
    const int cells = cellCount(buffer, buffer.line(static_cast<size_t>(row)));
    int start = col;
    int end = col;
    while (start > 0 && hit(row, start - 1)) --start;
    while (end + 1 < cells && hit(row, end + 1)) ++end;
    return TerminalLinkSpan{.end = end, .row = row, .start = start};
  };
  std::optional<TerminalLinkSpan> first = walk(cell.row, cell.col);
  if (!first) return {};
  std::vector<TerminalLinkSpan> spans{*first};
  while (spans.size() < 8) {
    const TerminalLinkSpan& top = spans.front();
    if (firstVisibleCell(buffer, top.row) < top.start || top.row == 0) break;
    std::optional<TerminalLinkSpan> above = walk(top.row - 1, visibleWidth(buffer, top.row - 1) - 1);
    if (!above) break;
    spans.insert(spans.begin(), *above);
  }
  while (spans.size() < 16) {
    const TerminalLinkSpan& bottom = spans.back();
    if (bottom.end < visibleWidth(buffer, bottom.row) - 1 || bottom.row + 1 >= count) break;
    std::optional<TerminalLinkSpan> below = walk(bottom.row + 1, firstVisibleCell(buffer, bottom.row + 1));
    if (!below) break;
    spans.push_back(*below);
  }
  return spans;
}

}  // namespace corvane
