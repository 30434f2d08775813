// The standard message and method codecs of the platform channels.
//
// Wire format, little-endian: one type byte per value (0 null, 1 true,
// 2 false, 3 int32, 4 int64, 6 float64, 7 UTF-8 string, 8 uint8 list,
// 9 int32 list, 10 int64 list, 11 float64 list, 12 list, 13 map, 14 float32
// list). Sizes are one byte below 254, else 254 and a uint16, else 255 and a
// uint32. Typed lists and float64 values are padded to their element size,
// counted from the start of the message.
//
//   std::vector<uint8_t> b = StandardMethodCodec::encodeMethodCall({"open", args});
//   MethodCall c = StandardMethodCodec::decodeMethodCall(b);
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/services/encodable_value.h"

namespace corvane::ui {

// A message that does not follow the format.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using ByteData = std::vector<uint8_t>;

class StandardMessageCodec {
 public:
  static ByteData encode(const EncodableValue& v);
  // Throws CodecError on a malformed or truncated message, or trailing bytes.
  static EncodableValue decode(const ByteData& bytes);
  // Appends `v` to `out` (alignment counted from out's start).
  static void write(ByteData& out, const EncodableValue& v);
  // Reads one value at `pos`, moving it past the value.
  static EncodableValue read(const ByteData& in, size_t& pos);
};

struct MethodCall {
  std::string method{};
  EncodableValue arguments{};
  bool operator==(const MethodCall&) const = default;
};

// An error reply: code, optional message and details.
class PlatformException : public std::runtime_error {
 public:
  PlatformException(std::string code, std::optional<std::string> message = std::nullopt,
                    EncodableValue details = EncodableValue())
      : std::runtime_error(code + (message ? ": " + *message : std::string())),
        code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {}
  const std::string& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  const EncodableValue& details() const { return details_; }

 private:
  std::string code_;
  std::optional<std::string> message_;
  EncodableValue details_;
};

// One reply: a value or an error.
struct MethodResult {
  bool success = true;
  EncodableValue value{};           // when success
  std::string errorCode{};          // otherwise
  std::optional<std::string> errorMessage{};
  EncodableValue errorDetails{};
};

class StandardMethodCodec {
 public:
  static ByteData encodeMethodCall(const MethodCall& call);
  static MethodCall decodeMethodCall(const ByteData& bytes);
  static ByteData encodeSuccessEnvelope(const EncodableValue& result);
  static ByteData encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                                      const EncodableValue& details);
  static MethodResult decodeEnvelope(const ByteData& bytes);
};

}  // namespace corvane::ui
