#include "app/terminal/terminal_output_decoder.h"

#include <zlib.h>

#include <algorithm>

#include "app/platform/process_launcher.h"

namespace corvane {

std::optional<std::string> inflateTerminalPayload(ByteView payload, size_t cap) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(payload.data());
  z.avail_in = static_cast<uInt>(payload.size());
  std::string out;
  char chunk[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const size_t produced = sizeof chunk - z.avail_out;
    if (out.size() + produced > cap) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.append(chunk, produced);
    if (rc == Z_OK && produced == 0 && z.avail_in == 0) {
      rc = Z_BUF_ERROR;  // the stream stops before its end
      break;
    }
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

Bytes deflateTerminalPayload(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  Bytes out(size);
  compress(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
  out.resize(size);
  return out;
}

Utf8Decoded decodeUtf8WithCarry(std::string_view bytes) {
  for (size_t k = 0; k <= std::min<size_t>(3, bytes.size()); ++k) {
    const std::string_view head = bytes.substr(0, bytes.size() - k);
    if (isValidUtf8(head)) return {std::string(head), std::string(bytes.substr(bytes.size() - k))};
  }
  return {replaceInvalidUtf8(bytes), std::string()};
}

}  // namespace corvane
