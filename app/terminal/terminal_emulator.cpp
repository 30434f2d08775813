#include "app/terminal/terminal_emulator.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

// ESC [ digits ; digits R, or the same after the one-byte CSI.
bool isCursorPositionReport(std::string_view s) {
  size_t i = 0;
  if (s.size() >= 2 && s[0] == '\x1b' && s[1] == '[') {
    i = 2;
  } else if (!s.empty() && static_cast<unsigned char>(s[0]) == 0x9b) {
    i = 1;
  } else {
    return false;
  }
  bool digits = false;
  bool semicolon = false;
  for (; i + 1 < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digits = true;
    } else if (s[i] == ';' && !semicolon && digits) {
      semicolon = true;
    } else if (s[i] == '?' && i == (s[0] == '\x1b' ? 2u : 1u)) {
      continue;  // DECXCPR
    } else {
      return false;
    }
  }
  return semicolon && s.back() == 'R';
}

// What the state layer cannot be given safely is settled here. Repeat
// requests (CSI n b) are expanded: the state layer loops for ever on one that
// follows no character or a zero-width one. A count is cut to a screenful;
// without a preceding character the request is dropped. A control sequence
// with more arguments than the state layer holds is dropped.
struct RepeatState {
  std::string held;          // an unfinished sequence or string, for the next write
  std::string last;          // the last graphic character, UTF-8
  std::string in, out;       // storage kept from write to write
};

constexpr size_t kHeldMax = 256;

bool isStringIntroducer(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

// Only the segment's last graphic character counts, so it is looked for
// from the end: most output is plain text, and this runs over all of it.
void noteGraphics(std::string_view plain, std::string& last) {
  for (int32_t i = static_cast<int32_t>(plain.size()); i > 0;) {
    const int32_t end = i;
    UChar32 c;
    U8_PREV(plain.data(), 0, i, c);
    if (c < 0x20 || c == 0x7f) continue;
    if (c >= 0x80) {
      const int8_t type = u_charType(c);
      if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR || type == U_CONTROL_CHAR) {
        continue;
      }
    }
    last.assign(plain.substr(static_cast<size_t>(i), static_cast<size_t>(end - i)));
    return;
  }
}

// The one-character forms of CSI, OSC, DCS, APC, PM and SOS (U+009B and the
// like), which the parser also takes, written as ESC and a byte.
void sevenBitIntroducers(std::string& in) {
  for (size_t at = in.find('\xc2'); at != std::string::npos && at + 1 < in.size(); at = in.find('\xc2', at + 1)) {
    const auto b = static_cast<unsigned char>(in[at + 1]);
    if (b == 0x9b || b == 0x9d || b == 0x90 || b == 0x9f || b == 0x9e || b == 0x98) {
      in[at] = '\x1b';
      in[at + 1] = static_cast<char>(b - 0x40);
    }
  }
}

// The text the state layer may be given; it stays valid until the next call.
std::string_view expandRepeats(std::string_view text, RepeatState& st, size_t maxCount) {
  if (st.held.empty() && text.find('\x1b') == std::string_view::npos && text.find('\xc2') == std::string_view::npos) {
    // Plain text, as most output is between its escapes: nothing to settle.
    noteGraphics(text, st.last);
    return text;
  }
  std::string& in = st.in;
  in.assign(st.held);
  st.held.clear();
  in.append(text);
  sevenBitIntroducers(in);
  std::string& out = st.out;
  out.clear();
  out.reserve(in.size());
  size_t i = 0;
  auto hold = [&](size_t from) {
    if (in.size() - from <= kHeldMax) {
      st.held = in.substr(from);
    } else {
      out.append(in, from, std::string::npos);
    }
  };
  while (i < in.size()) {
    const size_t esc = in.find('\x1b', i);
    const std::string_view plain = std::string_view(in).substr(i, esc == std::string::npos ? std::string::npos : esc - i);
    noteGraphics(plain, st.last);
    out.append(plain);
    if (esc == std::string::npos) break;
    // Controls between ESC and the next byte act but do not end the escape,
    // and the parser takes a '[' after intermediate bytes as a CSI too.
    size_t k = esc + 1;
    while (k < in.size() && static_cast<unsigned char>(in[k]) < 0x30 && in[k] != '\x1b' && in[k] != '\x18' &&
           in[k] != '\x1a') {
      ++k;
    }
    if (k >= in.size()) {
      hold(esc);
      break;
    }
    const char kind = in[k];
    if (isStringIntroducer(kind)) {
      // A string runs to BEL or ESC \; its text is not shown.
      size_t end = k + 1;
      while (end < in.size() && in[end] != '\x07' && !(in[end] == '\x1b' && end + 1 < in.size() && in[end + 1] == '\\')) {
        ++end;
      }
      if (end >= in.size() || (in[end] == '\x1b' && end + 1 >= in.size())) {
        hold(esc);
        break;
      }
      end += in[end] == '\x07' ? 1 : 2;
      out.append(in, esc, end - esc);
      i = end;
      continue;
    }
    if (kind == '\x1b' || kind == '\x18' || kind == '\x1a') {
      out.append(in, esc, k - esc);
      i = k;
      continue;
    }
    if (kind != '[') {
      out.append(in, esc, k + 1 - esc);
      i = k + 1;
      continue;
    }
    // As the parser does: parameter and intermediate bytes up to a final
    // byte; other controls inside act but are no part of it; ESC, CAN and
    // SUB abandon it.
    size_t j = k + 1;
    std::string params;
    bool abandoned = false;
    for (; j < in.size(); ++j) {
      const auto b = static_cast<unsigned char>(in[j]);
      if (b == 0x1b || b == 0x18 || b == 0x1a) {
        abandoned = true;
        break;
      }
      if (b >= 0x40 && b <= 0x7E) break;
      if (b >= 0x20) params.push_back(static_cast<char>(b));
    }
    // The state layer keeps at most 16 arguments and overruns its table on
    // more (sub-arguments after ':' count too), also in a sequence it later
    // abandons: such a sequence is dropped.
    const auto separators = std::count_if(params.begin(), params.end(), [](char c) { return c == ';' || c == ':'; });
    const bool tooMany = separators >= 15 || params.size() > 128;
    if (abandoned) {
      if (!tooMany) out.append(in, esc, j - esc);
      i = j;
      continue;
    }
    if (j >= in.size()) {
      if (tooMany) break;
      hold(esc);
      break;
    }
    if (tooMany) {
      i = j + 1;
      continue;
    }
    const bool plainParams = std::all_of(params.begin(), params.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
    if (in[j] == 'b' && plainParams) {
      const std::string first = params.substr(0, params.find(';'));
      size_t count = 1;
      if (!first.empty()) count = first.size() > 9 ? maxCount : std::stoul(first);
      count = std::clamp<size_t>(count, 1, maxCount);
      if (!st.last.empty()) {
        for (size_t k = 0; k < count; ++k) out += st.last;
      }
      i = j + 1;
      continue;
    }
    out.append(in, esc, j + 1 - esc);
    i = j + 1;
  }
  return out;
}

TerminalColor colorOf(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return {TerminalColorKind::palette, c.indexed.idx};
  return {TerminalColorKind::rgb, uint32_t{c.rgb.red} << 16 | uint32_t{c.rgb.green} << 8 | c.rgb.blue};
}

VTermModifier modifiersOf(const TerminalKeyEvent& e) {
  int m = VTERM_MOD_NONE;
  if (e.shift) m |= VTERM_MOD_SHIFT;
  if (e.ctrl) m |= VTERM_MOD_CTRL;
  if (e.alt) m |= VTERM_MOD_ALT;
  return static_cast<VTermModifier>(m);
}

std::optional<VTermKey> vtermKeyOf(TerminalKey key) {
  switch (key) {
    case TerminalKey::enter: return VTERM_KEY_ENTER;
    case TerminalKey::numpadEnter: return VTERM_KEY_KP_ENTER;
    case TerminalKey::backspace: return VTERM_KEY_BACKSPACE;
    case TerminalKey::tab: return VTERM_KEY_TAB;
    case TerminalKey::escape: return VTERM_KEY_ESCAPE;
    case TerminalKey::up: return VTERM_KEY_UP;
    case TerminalKey::down: return VTERM_KEY_DOWN;
    case TerminalKey::left: return VTERM_KEY_LEFT;
    case TerminalKey::right: return VTERM_KEY_RIGHT;
    case TerminalKey::home: return VTERM_KEY_HOME;
    case TerminalKey::end: return VTERM_KEY_END;
    case TerminalKey::pageUp: return VTERM_KEY_PAGEUP;
    case TerminalKey::pageDown: return VTERM_KEY_PAGEDOWN;
    case TerminalKey::insert: return VTERM_KEY_INS;
    case TerminalKey::del: return VTERM_KEY_DEL;
    case TerminalKey::character: return std::nullopt;
    default: break;
  }
  const int n = static_cast<int>(key) - static_cast<int>(TerminalKey::f1) + 1;
  return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
}

}  // namespace

// The state layer's callbacks, writing into our buffers.
struct TerminalEmulator::Impl {
  TerminalEmulator& owner;
  VTerm* vt = nullptr;
  VTermState* state = nullptr;
  // The pen: every attribute a glyph takes, as the cell it writes.
  TerminalCell pen{};
  // The row of the last glyph while nothing else has moved the cursor since,
  // with the column its glyph ended at. A glyph put at column 0 of the next
  // row that would not have fitted after it is an auto-wrap: that row
  // continues this one.
  std::optional<int> marginRow;
  int marginEnd = 0;
  VTermPos marginPos{};
  bool feeding = false;
  RepeatState repeats;
  bool capturing = false;
  std::string captured;
  bool changed = false;

  explicit Impl(TerminalEmulator& o) : owner(o) {}

  TerminalBuffer& buf() { return owner.altActive_ ? *owner.alt_ : *owner.main_; }

  static Impl& of(void* user) { return *static_cast<Impl*>(user); }

  // Called for every character: what it calls is inlined.
  [[gnu::flatten]] static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    Impl& self = of(user);
    TerminalBuffer& b = self.buf();
    const int width = std::max(info->width, 1);
    if (pos.col == 0 && self.marginRow && *self.marginRow == pos.row - 1 && self.marginEnd + width > b.cols()) {
      b.setWrapped(pos.row, true);
    }
    self.marginRow.reset();
    const char32_t codePoint = info->chars[0] <= 0x10FFFF ? info->chars[0] : 0xFFFD;
    const bool marked = info->chars[0] != 0 && info->chars[1] != 0;
    const TerminalCell& cell = self.pen;
    if (width != 1 || marked || !b.putGlyphInPlace(pos.row, pos.col, cell, codePoint)) {
      TerminalCell glyph = cell;
      glyph.codePoint = codePoint;
      glyph.width = static_cast<uint8_t>(width);
      b.putCell(pos.row, pos.col, glyph);
    }
    if (marked) {
      std::u32string marks;
      for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && info->chars[i]; ++i) marks.push_back(info->chars[i]);
      b.addMark(pos.row, pos.col, std::move(marks));
    }
    for (int i = 1; i < width; ++i) {
      b.putCell(pos.row, pos.col + i,
                TerminalCell{.codePoint = 0, .width = 0, .bold = cell.bold, .reverse = cell.reverse, .fg = cell.fg,
                             .bg = cell.bg, .link = cell.link});
    }
    self.marginRow = pos.row;
    self.marginEnd = pos.col + width;
    self.marginPos = VTermPos{pos.row, std::min(self.marginEnd, b.cols() - 1)};
    self.changed = true;
    return 1;
  }

  static int movecursor(VTermPos pos, VTermPos, int, void* user) {
    Impl& self = of(user);
    // The cursor resting at the margin after the glyph is not a move.
    if (self.marginRow && (pos.row != self.marginPos.row || pos.col != self.marginPos.col)) self.marginRow.reset();
    self.changed = true;
    return 1;
  }

  static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    Impl& self = of(user);
    TerminalBuffer& b = self.buf();
    // Only whole-width row scrolls are ours; the state layer moves and erases
    // anything narrower through moverect and erase.
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != b.cols()) return 0;
    b.scrollRows(rect.start_row, rect.end_row, downward);
    if (self.marginRow) {
      const int moved = *self.marginRow - downward;
      if (*self.marginRow >= rect.start_row && *self.marginRow < rect.end_row) {
        if (moved >= rect.start_row && moved < rect.end_row) {
          self.marginRow = moved;
          self.marginPos.row = moved;
        } else {
          self.marginRow.reset();
        }
      }
    }
    self.changed = true;
    return 1;
  }

  static int moverect(VTermRect dest, VTermRect src, void* user) {
    Impl& self = of(user);
    TerminalBuffer& b = self.buf();
    const int height = dest.end_row - dest.start_row;
    const int width = dest.end_col - dest.start_col;
    // Copy in the order that never reads a row already overwritten.
    if (dest.start_row <= src.start_row) {
      for (int i = 0; i < height; ++i) b.moveCells(dest.start_row + i, dest.start_col, src.start_row + i, src.start_col, width);
    } else {
      for (int i = height - 1; i >= 0; --i) {
        b.moveCells(dest.start_row + i, dest.start_col, src.start_row + i, src.start_col, width);
      }
    }
    self.changed = true;
    return 1;
  }

  static int erase(VTermRect rect, int, void* user) {
    Impl& self = of(user);
    TerminalBuffer& b = self.buf();
    for (int r = rect.start_row; r < rect.end_row; ++r) {
      b.erase(r, rect.start_col, rect.end_col);
      if (rect.start_col == 0 && rect.end_col >= b.cols()) b.setWrapped(r, false);
    }
    self.changed = true;
    return 1;
  }

  static int initpen(void* user) {
    Impl& self = of(user);
    self.pen.fg = {};
    self.pen.bg = {};
    self.pen.underline = false;
    self.pen.bold = false;
    self.pen.reverse = false;
    return 1;
  }

  static int setpenattr(VTermAttr attr, VTermValue* val, void* user) {
    Impl& self = of(user);
    if (attr == VTERM_ATTR_FOREGROUND) self.pen.fg = colorOf(val->color);
    if (attr == VTERM_ATTR_BACKGROUND) self.pen.bg = colorOf(val->color);
    if (attr == VTERM_ATTR_UNDERLINE) self.pen.underline = val->number != 0;
    if (attr == VTERM_ATTR_BOLD) self.pen.bold = val->boolean != 0;
    if (attr == VTERM_ATTR_REVERSE) self.pen.reverse = val->boolean != 0;
    return 1;
  }

  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    Impl& self = of(user);
    TerminalEmulator& t = self.owner;
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        t.cursorVisible_ = val->boolean;
        break;
      case VTERM_PROP_ALTSCREEN: {
        const bool on = val->boolean;
        if (on == t.altActive_) break;
        if (on) t.alt_ = std::make_unique<TerminalBuffer>(t.cols(), t.rows(), 0);
        t.altActive_ = on;
        self.marginRow.reset();
        self.changed = true;
        break;
      }
      case VTERM_PROP_TITLE:
        t.title_ = std::string(val->string);
        break;
      case VTERM_PROP_MOUSE:
        t.mouseMode_ = val->number;
        break;
      default:
        break;
    }
    return 1;
  }

  static int resize(int rows, int cols, VTermPos* delta, void* user) {
    Impl& self = of(user);
    TerminalEmulator& t = self.owner;
    VTermPos cursor;
    vterm_state_get_cursorpos(self.state, &cursor);
    // When the screen loses rows below the cursor they go; rows above the
    // cursor leave at the top and become scrollback, keeping the cursor's row.
    const int lost = std::max(t.main_->rows() - rows, 0);
    const int pushTop = std::clamp(cursor.row - (rows - 1), 0, lost);
    t.main_->resize(cols, rows, pushTop);
    if (t.alt_) t.alt_->resize(cols, rows, pushTop);
    if (delta) delta->row -= pushTop;
    self.marginRow.reset();
    self.changed = true;
    return 1;
  }

  // OSC 8 sets the link target of the pen; OSC 52 (clipboard) and every
  // other unhandled string are ignored.
  static int osc(const char* command, size_t len, void* user) {
    Impl& self = of(user);
    std::string_view s(command, len);
    if (s.size() >= 2 && s[0] == '8' && s[1] == ';') {
      const size_t uri = s.find(';', 2);
      const std::string target(uri == std::string_view::npos ? std::string_view() : s.substr(uri + 1));
      self.pen.link = self.buf().internLink(target);
    }
    return 1;
  }

  static void output(const char* bytes, size_t len, void* user) {
    Impl& self = of(user);
    std::string_view s(bytes, len);
    if (self.capturing) {
      self.captured.append(s);
      return;
    }
    if (self.feeding && isCursorPositionReport(s)) return;
    if (self.owner.onOutput) self.owner.onOutput(s);
  }
};

namespace {

const VTermStateCallbacks kStateCallbacks = {
    &TerminalEmulator::Impl::putglyph,   &TerminalEmulator::Impl::movecursor, &TerminalEmulator::Impl::scrollrect,
    &TerminalEmulator::Impl::moverect,   &TerminalEmulator::Impl::erase,      &TerminalEmulator::Impl::initpen,
    &TerminalEmulator::Impl::setpenattr, &TerminalEmulator::Impl::settermprop, nullptr,
    &TerminalEmulator::Impl::resize,     nullptr,
};

const VTermParserCallbacks kFallbacks = {
    nullptr, nullptr, nullptr, nullptr, &TerminalEmulator::Impl::osc, nullptr, nullptr,
};

}  // namespace

TerminalEmulator::TerminalEmulator(int cols, int rows, size_t scrollback)
    : impl_(std::make_unique<Impl>(*this)),
      main_(std::make_unique<TerminalBuffer>(std::max(cols, 1), std::max(rows, 1), scrollback)) {
  impl_->vt = vterm_new(main_->rows(), main_->cols());
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &Impl::output, impl_.get());
  impl_->state = vterm_obtain_state(impl_->vt);
  // The state layer loops for ever on a repeat request after no character
  // or a zero-width one. Those it is handed are expanded before it sees them
  // (expandRepeats); one character written before our callbacks exist covers
  // a request that reaches it all the same at the start.
  vterm_state_reset(impl_->state, 1);
  vterm_input_write(impl_->vt, " \r", 2);
  vterm_state_set_callbacks(impl_->state, &kStateCallbacks, impl_.get());
  vterm_state_set_unrecognised_fallbacks(impl_->state, &kFallbacks, impl_.get());
  vterm_state_set_bold_highbright(impl_->state, 1);
  vterm_state_reset(impl_->state, 1);
  chain_ = altAsMetaInputHandler(shiftEnterInputHandler(
      [](const TerminalKeyEvent& e, TerminalEmulator& t) { return t.defaultKeyBytes(e); }));
}

TerminalEmulator::~TerminalEmulator() { vterm_free(impl_->vt); }

void TerminalEmulator::write(std::string_view output) {
  if (output.empty()) return;
  const std::string_view text =
      expandRepeats(output, impl_->repeats, static_cast<size_t>(cols()) * static_cast<size_t>(rows()));
  impl_->feeding = true;
  impl_->changed = false;
  // The state layer decodes each piece into a buffer on the stack, so it is
  // fed in bounded pieces. Its parser carries control sequences across
  // pieces but not a character cut in two, so pieces end between characters.
  constexpr size_t kPiece = 4096;
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(at + kPiece, text.size());
    while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    vterm_input_write(impl_->vt, text.data() + at, end - at);
    at = end;
  }
  impl_->feeding = false;
  if (impl_->changed) changes_.notifyListeners();
}

void TerminalEmulator::resize(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  if (cols == this->cols() && rows == this->rows()) return;
  vterm_set_size(impl_->vt, rows, cols);
  changes_.notifyListeners();
}

int TerminalEmulator::cols() const { return main_->cols(); }
int TerminalEmulator::rows() const { return main_->rows(); }

int TerminalEmulator::cursorRow() const {
  VTermPos p;
  vterm_state_get_cursorpos(impl_->state, &p);
  return p.row;
}

int TerminalEmulator::cursorCol() const {
  VTermPos p;
  vterm_state_get_cursorpos(impl_->state, &p);
  return p.col;
}

void TerminalEmulator::setCursorVisible(bool visible) {
  VTermValue v{};
  v.boolean = visible;
  vterm_state_set_termprop(impl_->state, VTERM_PROP_CURSORVISIBLE, &v);
  cursorVisible_ = visible;
}

std::optional<std::string> TerminalEmulator::defaultKeyBytes(const TerminalKeyEvent& event) {
  impl_->capturing = true;
  impl_->captured.clear();
  if (event.key == TerminalKey::character) {
    if (event.character != 0) vterm_keyboard_unichar(impl_->vt, event.character, modifiersOf(event));
  } else if (const std::optional<VTermKey> key = vtermKeyOf(event.key)) {
    vterm_keyboard_key(impl_->vt, *key, modifiersOf(event));
  }
  impl_->capturing = false;
  if (impl_->captured.empty()) return std::nullopt;
  return std::move(impl_->captured);
}

bool TerminalEmulator::keyInput(const TerminalKeyEvent& event) {
  std::optional<std::string> bytes = chain_(event, *this);
  if (!bytes || bytes->empty()) return false;
  if (onOutput) onOutput(*bytes);
  return true;
}

void TerminalEmulator::paste(std::string_view text) {
  static constexpr std::string_view kEnd = "\x1b[201~";
  std::string clean(text);
  for (size_t at; (at = clean.find(kEnd)) != std::string::npos;) clean.erase(at, kEnd.size());
  vterm_keyboard_start_paste(impl_->vt);
  if (!clean.empty() && onOutput) onOutput(clean);
  vterm_keyboard_end_paste(impl_->vt);
}

void TerminalEmulator::mouseButton(int row, int col, int button, bool pressed) {
  vterm_mouse_move(impl_->vt, row, col, VTERM_MOD_NONE);
  vterm_mouse_button(impl_->vt, button, pressed, VTERM_MOD_NONE);
}

TerminalKeyHandler shiftEnterInputHandler(TerminalKeyHandler inner) {
  return [inner = std::move(inner)](const TerminalKeyEvent& e, TerminalEmulator& t) -> std::optional<std::string> {
    const bool enter = e.key == TerminalKey::enter || e.key == TerminalKey::numpadEnter;
    if (enter && e.shift && !e.alt && !e.ctrl) return std::string("\x1b[13;2u");
    return inner(e, t);
  };
}

TerminalKeyHandler altAsMetaInputHandler(TerminalKeyHandler inner) {
  return [inner = std::move(inner)](const TerminalKeyEvent& e, TerminalEmulator& t) -> std::optional<std::string> {
    const bool metaKey =
        e.key == TerminalKey::enter || e.key == TerminalKey::numpadEnter || e.key == TerminalKey::backspace;
    if (e.alt && !e.ctrl && metaKey) {
      TerminalKeyEvent plain = e;
      plain.shift = false;
      plain.alt = false;
      std::optional<std::string> bytes = inner(plain, t);
      if (!bytes) return std::nullopt;
      return "\x1b" + *bytes;
    }
    return inner(e, t);
  };
}

}  // namespace corvane
