#include "app/terminal/terminal_binary.h"

#include <algorithm>
#include <array>

#include "app/core/text_units.h"
#include "app/e2ee/terminal_cipher.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr std::array<uint8_t, 4> kMagic = {'C', 'V', 'T', 'L'};
constexpr uint8_t kEnvelopeVersion = 1;
constexpr size_t kPlainHeader = 24;
constexpr size_t kKeyframeHeader = 28;

uint32_t readWord(ByteView b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void putWord(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void putHalf(Bytes& out, int v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool validScreenSize(const std::optional<int>& v) { return v && *v >= 1 && *v <= 65535; }

bool matchesAll(std::string_view s, size_t minLen, size_t maxLen, bool (*ok)(char)) {
  return s.size() >= minLen && s.size() <= maxLen && std::all_of(s.begin(), s.end(), ok);
}

}  // namespace

// The sealed envelope carries the same limits per kind.
size_t terminalPlainLimit(TerminalBinaryKind kind) { return terminalSealedLimit(kind); }

bool terminalKindAllowsCompression(TerminalBinaryKind kind) {
  return kind == TerminalBinaryKind::output || kind == TerminalBinaryKind::keyframe;
}

bool terminalKindAllowsRequestId(TerminalBinaryKind kind) {
  return kind == TerminalBinaryKind::input || kind == TerminalBinaryKind::paste;
}

bool isTerminalRequestId(std::string_view id) {
  return matchesAll(id, 1, 128, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::optional<Bytes> terminalStreamIdBytes(std::string_view text) {
  Bytes out;
  out.reserve(16);
  int high = -1;
  for (char c : text) {
    if (c == '-') continue;
    const int v = hexValue(c);
    if (v < 0 || out.size() == 16) return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (out.size() != 16 || high >= 0) return std::nullopt;
  return out;
}

std::string terminalStreamIdText(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size() && i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

std::optional<Bytes> encodeTerminalPlain(const TerminalBinaryFrame& frame) {
  const std::optional<Bytes> id = terminalStreamIdBytes(frame.streamId);
  if (!id || frame.seq < 0 || frame.seq > kTerminalMaxSeq) return std::nullopt;
  if (frame.compressed && !terminalKindAllowsCompression(frame.kind)) return std::nullopt;
  if (frame.kind == TerminalBinaryKind::sync && !frame.payload.empty()) return std::nullopt;
  if (frame.requestId && (!terminalKindAllowsRequestId(frame.kind) || !isTerminalRequestId(*frame.requestId))) {
    return std::nullopt;
  }
  const bool keyframe = frame.kind == TerminalBinaryKind::keyframe;
  if (keyframe && (!validScreenSize(frame.cols) || !validScreenSize(frame.rows))) return std::nullopt;
  const size_t header = keyframe ? kKeyframeHeader : kPlainHeader + (frame.requestId ? 1 + frame.requestId->size() : 0);
  // Refuse before copying a payload that can never travel.
  if (frame.payload.size() > terminalPlainLimit(frame.kind)) return std::nullopt;
  Bytes out;
  out.reserve(header + frame.payload.size());
  out.insert(out.end(), id->begin(), id->end());
  const auto seq = static_cast<uint64_t>(frame.seq);
  putWord(out, static_cast<uint32_t>(seq >> 32));
  putWord(out, static_cast<uint32_t>(seq));
  if (keyframe) {
    putHalf(out, *frame.cols);
    putHalf(out, *frame.rows);
  } else if (frame.requestId) {
    out.push_back(static_cast<uint8_t>(frame.requestId->size()));
    out.insert(out.end(), frame.requestId->begin(), frame.requestId->end());
  }
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

std::optional<TerminalBinaryFrame> decodeTerminalPlain(TerminalBinaryKind kind, uint8_t flags, ByteView plain) {
  if (flags >= 4) return std::nullopt;
  const bool hasRequestId = flags & 2;
  const bool compressed = flags & 1;
  if (hasRequestId && !terminalKindAllowsRequestId(kind)) return std::nullopt;
  if (compressed && !terminalKindAllowsCompression(kind)) return std::nullopt;
  TerminalBinaryFrame frame;
  frame.kind = kind;
  frame.compressed = compressed;
  size_t header = kind == TerminalBinaryKind::keyframe ? kKeyframeHeader : kPlainHeader;
  if (hasRequestId) {
    if (plain.size() < kPlainHeader + 1) return std::nullopt;
    const size_t length = plain[kPlainHeader];
    if (length < 1 || length > 128 || plain.size() < kPlainHeader + 1 + length) return std::nullopt;
    std::string id(plain.begin() + kPlainHeader + 1, plain.begin() + kPlainHeader + 1 + length);
    if (!isTerminalRequestId(id)) return std::nullopt;
    frame.requestId = std::move(id);
    header = kPlainHeader + 1 + length;
  }
  if (plain.size() < header) return std::nullopt;
  if (kind == TerminalBinaryKind::sync && plain.size() != header) return std::nullopt;
  const uint32_t high = readWord(plain, 16);
  if (high >= 0x200000) return std::nullopt;
  frame.seq = static_cast<int64_t>((uint64_t{high} << 32) | readWord(plain, 20));
  frame.streamId = terminalStreamIdText(plain.first(16));
  if (kind == TerminalBinaryKind::keyframe) {
    frame.cols = plain[24] << 8 | plain[25];
    frame.rows = plain[26] << 8 | plain[27];
  }
  frame.payload.assign(plain.begin() + static_cast<ptrdiff_t>(header), plain.end());
  return frame;
}

std::optional<Bytes> encodeTerminalLocal(const TerminalBinaryFrame& frame) {
  const std::optional<Bytes> plain = encodeTerminalPlain(frame);
  if (!plain || plain->size() > terminalPlainLimit(frame.kind)) return std::nullopt;
  Bytes out;
  out.reserve(kTerminalLocalHeaderSize + plain->size());
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  out.push_back(kEnvelopeVersion);
  out.push_back(terminalKindCode(frame.kind));
  out.push_back(terminalFrameFlags(frame));
  out.push_back(0);
  putWord(out, static_cast<uint32_t>(plain->size()));
  out.insert(out.end(), plain->begin(), plain->end());
  return out;
}

std::optional<TerminalBinaryFrame> decodeTerminalLocal(ByteView message) {
  if (message.size() < kTerminalLocalHeaderSize) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), message.begin()) || message[4] != kEnvelopeVersion) {
    return std::nullopt;
  }
  const std::optional<TerminalBinaryKind> kind = terminalKindFromCode(message[5]);
  if (!kind || message[7] != 0) return std::nullopt;
  const uint32_t length = readWord(message, 8);
  if (length > terminalPlainLimit(*kind) || message.size() - kTerminalLocalHeaderSize != length) return std::nullopt;
  return decodeTerminalPlain(*kind, message[6], message.subspan(kTerminalLocalHeaderSize));
}

std::optional<Bytes> TerminalBinaryCodec::encodeTerminalPlain(const TerminalBinaryFrame& frame) const {
  return corvane::encodeTerminalPlain(frame);
}

std::optional<TerminalBinaryFrame> TerminalBinaryCodec::decodeTerminalPlain(TerminalBinaryKind kind, uint8_t flags,
                                                                            ByteView plain) const {
  return corvane::decodeTerminalPlain(kind, flags, plain);
}

json::object TerminalClientDescriptor::toJson() const {
  json::object o{{"kind", kind}, {"name", name}};
  if (machineId) o["machineId"] = *machineId;
  return o;
}

std::optional<TerminalClientDescriptor> TerminalClientDescriptor::fromJson(const json::value& value) {
  const json::object* o = value.if_object();
  if (!o) return std::nullopt;
  const json::value* kind = o->if_contains("kind");
  const json::value* name = o->if_contains("name");
  if (!kind || !kind->is_string() || !name || !name->is_string()) return std::nullopt;
  TerminalClientDescriptor d;
  d.kind = std::string(kind->get_string());
  if (!matchesAll(d.kind, 1, 16, [](char c) { return c >= 'a' && c <= 'z'; })) return std::nullopt;
  d.name = std::string(trimWhiteSpace(replaceControlChars(name->get_string())));
  const size_t length = utf16Length(d.name);
  if (length < 1 || length > 129) return std::nullopt;
  if (const json::value* m = o->if_contains("machineId"); m && !m->is_null()) {
    if (!m->is_string()) return std::nullopt;
    std::string id(m->get_string());
    if (!matchesAll(id, 16, 64, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
      return std::nullopt;
    }
    d.machineId = std::move(id);
  }
  return d;
}

std::string TerminalClientDescriptor::label(
    const std::function<std::optional<std::string>(const std::string&)>& machineName) const {
  if (machineId && machineName) {
    if (std::optional<std::string> resolved = machineName(*machineId)) {
      const std::string_view trimmed = trimWhiteSpace(*resolved);
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return name;
}

}  // namespace corvane
