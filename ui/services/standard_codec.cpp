#include "ui/services/standard_codec.h"

#include <cstring>

namespace corvane::ui {

std::optional<int64_t> EncodableValue::asInt() const {
  if (auto* i = get<int32_t>()) return *i;
  if (auto* l = get<int64_t>()) return *l;
  return std::nullopt;
}

const EncodableValue* EncodableValue::find(const EncodableValue& key) const {
  const EncodableMap* m = get<EncodableMap>();
  if (!m) return nullptr;
  for (const auto& [k, v] : *m) {
    if (k == key) return &v;
  }
  return nullptr;
}

namespace {

constexpr int kMaxNesting = 256;

enum Type : uint8_t {
  kNull = 0, kTrue = 1, kFalse = 2, kInt32 = 3, kInt64 = 4, kFloat64 = 6, kString = 7, kUint8List = 8,
  kInt32List = 9, kInt64List = 10, kFloat64List = 11, kList = 12, kMap = 13, kFloat32List = 14,
};

template <class T>
void put(ByteData& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));  // the machines we run on are little-endian
  out.insert(out.end(), b, b + sizeof(T));
}

void putSize(ByteData& out, size_t n) {
  if (n < 254) {
    out.push_back(uint8_t(n));
  } else if (n <= 0xffff) {
    out.push_back(254);
    put<uint16_t>(out, uint16_t(n));
  } else {
    out.push_back(255);
    put<uint32_t>(out, uint32_t(n));
  }
}

void align(ByteData& out, size_t a) {
  while (out.size() % a) out.push_back(0);
}

template <class T>
void putTyped(ByteData& out, uint8_t type, const std::vector<T>& v) {
  out.push_back(type);
  putSize(out, v.size());
  align(out, sizeof(T));
  for (T x : v) put<T>(out, x);
}

class Reader {
 public:
  Reader(const ByteData& b, size_t& pos) : b_(b), pos_(pos) {}
  void need(size_t n) {
    if (n > b_.size() - pos_) throw CodecError("message truncated");
  }
  uint8_t byte() {
    need(1);
    return b_[pos_++];
  }
  template <class T>
  T get() {
    need(sizeof(T));
    T v;
    std::memcpy(&v, b_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  size_t size() {
    uint8_t b = byte();
    if (b < 254) return b;
    if (b == 254) return get<uint16_t>();
    return get<uint32_t>();
  }
  void align(size_t a) {
    size_t pad = (a - pos_ % a) % a;
    need(pad);
    pos_ += pad;
  }
  template <class T>
  std::vector<T> typed() {
    size_t n = size();
    align(sizeof(T));
    if (n > (b_.size() - pos_) / sizeof(T)) throw CodecError("message truncated");
    std::vector<T> v(n);
    if (n) std::memcpy(v.data(), b_.data() + pos_, n * sizeof(T));
    pos_ += n * sizeof(T);
    return v;
  }

 private:
  const ByteData& b_;
  size_t& pos_;
};

// A count is the peer's claim; nested lists may each claim every byte that
// remains. Room is made ahead only for a few elements, the rest as they
// arrive, so memory follows the elements actually decoded.
template <class V>
void reserveFor(V& v, size_t claimed) {
  constexpr size_t kAhead = 64;
  v.reserve(claimed < kAhead ? claimed : kAhead);
}

}  // namespace

void StandardMessageCodec::write(ByteData& out, const EncodableValue& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.push_back(kNull);
        } else if constexpr (std::is_same_v<T, bool>) {
          out.push_back(v ? kTrue : kFalse);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          out.push_back(kInt32);
          put<int32_t>(out, v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out.push_back(kInt64);
          put<int64_t>(out, v);
        } else if constexpr (std::is_same_v<T, double>) {
          out.push_back(kFloat64);
          align(out, 8);
          put<double>(out, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out.push_back(kString);
          putSize(out, v.size());
          out.insert(out.end(), v.begin(), v.end());
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          out.push_back(kUint8List);
          putSize(out, v.size());
          out.insert(out.end(), v.begin(), v.end());
        } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
          putTyped(out, kInt32List, v);
        } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
          putTyped(out, kInt64List, v);
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          putTyped(out, kFloat64List, v);
        } else if constexpr (std::is_same_v<T, std::vector<float>>) {
          putTyped(out, kFloat32List, v);
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          out.push_back(kList);
          putSize(out, v.size());
          for (const EncodableValue& e : v) write(out, e);
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          out.push_back(kMap);
          putSize(out, v.size());
          for (const auto& [k, e] : v) {
            write(out, k);
            write(out, e);
          }
        }
      },
      value.variant());
}

EncodableValue StandardMessageCodec::read(const ByteData& in, size_t& pos) {
  // Nesting is bounded so a hostile message cannot exhaust the stack.
  thread_local int depth = 0;
  struct Nest {
    Nest() {
      if (++depth > kMaxNesting) {
        --depth;
        throw CodecError("values nested too deeply");
      }
    }
    ~Nest() { --depth; }
  } nest;
  Reader r(in, pos);
  uint8_t type = r.byte();
  switch (type) {
    case kNull: return EncodableValue();
    case kTrue: return EncodableValue(true);
    case kFalse: return EncodableValue(false);
    case kInt32: return EncodableValue(r.get<int32_t>());
    case kInt64: return EncodableValue(r.get<int64_t>());
    case kFloat64:
      r.align(8);
      return EncodableValue(r.get<double>());
    case kString: {
      size_t n = r.size();
      r.need(n);
      std::string s(reinterpret_cast<const char*>(in.data() + pos), n);
      pos += n;
      return EncodableValue(std::move(s));
    }
    case kUint8List: return EncodableValue(r.typed<uint8_t>());
    case kInt32List: return EncodableValue(r.typed<int32_t>());
    case kInt64List: return EncodableValue(r.typed<int64_t>());
    case kFloat64List: return EncodableValue(r.typed<double>());
    case kFloat32List: return EncodableValue(r.typed<float>());
    case kList: {
      size_t n = r.size();
      r.need(n);  // every element takes at least one byte
      EncodableList l;
      reserveFor(l, n);
      for (size_t i = 0; i < n; ++i) l.push_back(read(in, pos));
      return EncodableValue(std::move(l));
    }
    case kMap: {
      size_t n = r.size();
      r.need(2 * n);  // a key and a value of at least one byte each (n < 2^32)
      EncodableMap m;
      reserveFor(m, n);
      for (size_t i = 0; i < n; ++i) {
        EncodableValue k = read(in, pos);
        m.emplace_back(std::move(k), read(in, pos));
      }
      return EncodableValue(std::move(m));
    }
    default:
      throw CodecError("unknown value type " + std::to_string(type));
  }
}

ByteData StandardMessageCodec::encode(const EncodableValue& v) {
  ByteData out;
  write(out, v);
  return out;
}

EncodableValue StandardMessageCodec::decode(const ByteData& bytes) {
  if (bytes.empty()) return EncodableValue();
  size_t pos = 0;
  EncodableValue v = read(bytes, pos);
  if (pos != bytes.size()) throw CodecError("trailing bytes after the value");
  return v;
}

ByteData StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
  ByteData out;
  StandardMessageCodec::write(out, EncodableValue(call.method));
  StandardMessageCodec::write(out, call.arguments);
  return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const ByteData& bytes) {
  size_t pos = 0;
  EncodableValue name = StandardMessageCodec::read(bytes, pos);
  const std::string* method = name.asString();
  if (!method) throw CodecError("method call without a method name");
  EncodableValue args = StandardMessageCodec::read(bytes, pos);
  if (pos != bytes.size()) throw CodecError("trailing bytes after the method call");
  return {*method, std::move(args)};
}

ByteData StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) {
  ByteData out{0};
  StandardMessageCodec::write(out, result);
  return out;
}

ByteData StandardMethodCodec::encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                                                  const EncodableValue& details) {
  ByteData out{1};
  StandardMessageCodec::write(out, EncodableValue(code));
  StandardMessageCodec::write(out, message ? EncodableValue(*message) : EncodableValue());
  StandardMessageCodec::write(out, details);
  return out;
}

MethodResult StandardMethodCodec::decodeEnvelope(const ByteData& bytes) {
  if (bytes.empty()) throw CodecError("empty reply envelope");
  size_t pos = 1;
  MethodResult r;
  if (bytes[0] == 0) {
    r.value = StandardMessageCodec::read(bytes, pos);
  } else if (bytes[0] == 1) {
    r.success = false;
    EncodableValue code = StandardMessageCodec::read(bytes, pos);
    EncodableValue message = StandardMessageCodec::read(bytes, pos);
    r.errorDetails = StandardMessageCodec::read(bytes, pos);
    if (!code.asString() || !(message.isNull() || message.asString())) throw CodecError("malformed error envelope");
    r.errorCode = *code.asString();
    if (message.asString()) r.errorMessage = *message.asString();
  } else {
    throw CodecError("unknown reply envelope " + std::to_string(bytes[0]));
  }
  if (pos != bytes.size()) throw CodecError("trailing bytes after the reply");
  return r;
}

}  // namespace corvane::ui
