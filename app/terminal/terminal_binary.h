// The terminal protocol's binary layer: stream ids, the plain frame codec,
// the 12-byte "CVTL" local envelope and the client descriptor.
//
//   std::optional<Bytes> msg = encodeTerminalLocal(frame);   // none: frame breaks a rule
//   std::optional<TerminalBinaryFrame> f = decodeTerminalLocal(bytes);
//
// Every function is pure and never throws on bad input: it answers none.
// Decoders check each declared length against the bytes present and the
// kind's limit before anything is allocated, and never give a partial frame.
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/e2ee/bytes.h"
#include "app/e2ee/terminal_frame.h"

namespace corvane {

inline constexpr int kTerminalProtocolVersion = 3;
inline constexpr size_t kTerminalLocalHeaderSize = 12;
inline constexpr int64_t kTerminalMaxSeq = (int64_t{1} << 53) - 1;

// Largest plain frame (header and payload) of each kind.
size_t terminalPlainLimit(TerminalBinaryKind kind);
bool terminalKindAllowsCompression(TerminalBinaryKind kind);
bool terminalKindAllowsRequestId(TerminalBinaryKind kind);
// ^[A-Za-z0-9_-]{1,128}$
bool isTerminalRequestId(std::string_view id);

// 16 bytes of a stream id written as 32 hex digits of either case with any
// dashes; none for anything else.
std::optional<Bytes> terminalStreamIdBytes(std::string_view text);
// Lower-case 8-4-4-4-12 text of 16 bytes.
std::string terminalStreamIdText(ByteView bytes);

std::optional<Bytes> encodeTerminalPlain(const TerminalBinaryFrame& frame);
std::optional<TerminalBinaryFrame> decodeTerminalPlain(TerminalBinaryKind kind, uint8_t flags, ByteView plain);
std::optional<Bytes> encodeTerminalLocal(const TerminalBinaryFrame& frame);
std::optional<TerminalBinaryFrame> decodeTerminalLocal(ByteView message);

// The codec the end-to-end layer seals and opens frames with.
class TerminalBinaryCodec final : public TerminalPlainCodec {
 public:
  std::optional<Bytes> encodeTerminalPlain(const TerminalBinaryFrame& frame) const override;
  std::optional<TerminalBinaryFrame> decodeTerminalPlain(TerminalBinaryKind kind, uint8_t flags,
                                                         ByteView plain) const override;
};

// The client that opens or holds a terminal.
struct TerminalClientDescriptor {
  std::string kind;
  std::string name;
  std::optional<std::string> machineId;

  boost::json::object toJson() const;
  // None for a value that is not an object or breaks a field rule.
  static std::optional<TerminalClientDescriptor> fromJson(const boost::json::value& value);
  // The resolved machine name when there is a machine id and the name is not
  // blank, else `name`.
  std::string label(const std::function<std::optional<std::string>(const std::string&)>& machineName) const;

  bool operator==(const TerminalClientDescriptor&) const = default;
};

}  // namespace corvane
