// The sealed payload envelope: a frame's `payload` replaced by
// {"__e2e": {"v":1, "k":"p", "n":..., "ct":...}}, with associated data
// binding version, frame type, session text, key kind and epoch.
//
//   json::object sealed = wrapPayload(key, n, "agents_list", std::nullopt, payload);
//   std::optional<json::object> back = unwrapPayload(key, sealed, "agents_list", std::nullopt);
#pragma once

#include <boost/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/e2ee/bytes.h"

namespace corvane {

// The JSON object that the bytes hold as strict UTF-8 text, or none for
// malformed UTF-8 or JSON, or a value that is not an object.
std::optional<boost::json::object> jsonObjectOf(ByteView bytes);

// "v|type|session|k|epoch" as UTF-8 bytes.
Bytes envelopeAad(int64_t version, std::string_view type, std::string_view session, std::string_view keyKind,
                  std::string_view epoch);

// Seals `payload` (any JSON value) with the pairwise kind "p". Throws the
// range failure naming "counter" for a counter out of range, and
// std::invalid_argument for a payload holding an infinite or NaN number.
boost::json::object wrapPayload(ByteView key, int64_t counter, std::string_view type,
                                const std::optional<std::string>& session, const boost::json::value& payload);
// The JSON text of `frame` with its `payload` (null when absent, then added
// last) replaced by wrapPayload(key, counter, type, session, payload): byte
// for byte what serialising that frame writes, written directly. Throws as
// wrapPayload does.
std::string sealedFrameText(ByteView key, int64_t counter, std::string_view type,
                            const std::optional<std::string>& session, const boost::json::object& frame);
// Opens the `__e2e` member of a sealed payload; none unless `v` and `n` are
// integers, `k`, `ct` and `epoch` (if present) text, and it opens to an object.
std::optional<boost::json::object> unwrapPayload(ByteView key, const boost::json::object& envelope,
                                                 std::string_view type, const std::optional<std::string>& session);

// True when the value is an object with a member `__e2e`.
bool isWrapped(const boost::json::value& value);

// Whether frames of `type` travel sealed; `strict` adds the strict set.
bool sealsDown(std::string_view type, bool strict);

}  // namespace corvane
