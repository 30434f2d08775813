#include "app/e2ee/envelope.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/e2ee/base64.h"
#include "app/e2ee/json_text.h"
#include "app/e2ee/primitives.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr std::array<std::string_view, 108> kSealedTypes = {
    "corvane_devices_list", "corvane_device_settings", "agent_messages", "corvane_share_list",
    "corvane_share_invite", "corvane_share_remove", "corvane_share_link", "corvane_share_comments",
    "corvane_share_comment_post", "corvane_share_comment_remove", "grid_fleet_capabilities", "grid_fleet_run",
    "grid_fleet_cancel", "machine_resources", "agent_close", "phone_pair", "viewer_surface", "api_connections",
    "connectors", "shared_machines", "guest_folders", "super_tabs", "orchestrator", "route_task", "route_send",
    "grid_fleet_models_list", "grid_fleet_model_start", "grid_fleet_model_download", "grid_fleet_model_stop",
    "message", "question_response", "agents_list", "sessions_list", "session_get", "models_list", "agent_create",
    "agent_create_status", "agent_create_cancel", "agent_delete", "agent_restart", "agent_resume", "agent_fork",
    "agent_recent", "agent_handoff_prepare", "agent_handoff_complete", "agent_update", "agent_files",
    "agent_read_file", "agent_instructions_read", "agent_instructions_write", "fs_list_dir", "project_preview",
    "git_project_info", "git_pull_request", "git_pull_requests_status", "memory_snapshot", "memory_about_put",
    "memory_deliver", "cloud_transcript", "cloud_send", "cloud_agents", "group_sync", "codex_profiles_list",
    "codex_profile_link", "usage_read", "theme_set", "session_search", "session_tail", "device_e2ee_pair",
    "e2ee_pairings_list", "e2ee_pairing_unpair", "e2ee_pairings_unpair_all", "e2ee_browser_link_create",
    "terminal_capabilities", "terminal_open", "terminal_alive", "terminal_ack", "terminal_input", "terminal_resize",
    "terminal_resync", "terminal_close", "terminal_scroll", "terminal_chunked_upload_begin",
    "terminal_chunked_upload_cancel", "p2p_offer", "p2p_answer", "p2p_ice_candidate", "p2p_abort", "p2p_promote",
    "agent_purge", "agent_worktree_delete", "agents_cleanup_preview", "viewer_request", "viewer_data", "viewer_ack",
    "viewer_end", "viewer_close", "pair_watch", "pair_journal", "pair_read", "pair_list", "pair_answer",
    "pair_send", "pair_stop", "pair_start", "pair_pause", "pair_resume", "pair_plate_get",
};

constexpr std::array<std::string_view, 10> kStrictTypes = {
    "wyl_install", "wyl_update",  "wyl_remove", "wyl_list",           "agent_retarget",
    "engines_probe", "grid_models_list", "cancel", "claude_login_status", "speaking",
};

template <size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view type) {
  return std::find(set.begin(), set.end(), type) != set.end();
}

const json::string* textMember(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v ? v->if_string() : nullptr;
}

std::optional<int64_t> integerMember(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64() && v->get_uint64() <= static_cast<uint64_t>(INT64_MAX)) {
    return static_cast<int64_t>(v->get_uint64());
  }
  return std::nullopt;
}

// A working buffer on the stack when small, on the heap otherwise: a
// typical frame seals and opens without allocating for it.
class Scratch {
 public:
  explicit Scratch(size_t size)
      : heap_(size > sizeof(local_) ? std::make_unique_for_overwrite<uint8_t[]>(size) : nullptr), size_(size) {}
  uint8_t* data() { return heap_ ? heap_.get() : local_; }
  size_t size() const { return size_; }

 private:
  uint8_t local_[2048];
  std::unique_ptr<uint8_t[]> heap_;
  size_t size_;
};

// The associated data (see envelopeAad), built in a scratch buffer.
struct Aad {
  Aad(int64_t version, std::string_view type, std::string_view session, std::string_view keyKind,
      std::string_view epoch)
      : digitsEnd(std::to_chars(std::begin(digits), std::end(digits), version).ptr),
        buffer(static_cast<size_t>(digitsEnd - digits) + type.size() + session.size() + keyKind.size() +
               epoch.size() + 4) {
    uint8_t* out = std::copy(digits, digitsEnd, buffer.data());
    for (std::string_view part : {type, session, keyKind, epoch}) {
      *out++ = '|';
      out = std::copy(part.begin(), part.end(), out);
    }
  }
  ByteView view() { return ByteView(buffer.data(), buffer.size()); }

  char digits[24];
  char* digitsEnd;
  Scratch buffer;
};

// A payload's JSON text, written once into a buffer of its final size and
// sealed in place: the buffer ends up holding the ciphertext and tag.
struct SealedPayload {
  SealedPayload(ByteView key, int64_t counter, std::string_view type, const std::optional<std::string>& session,
                const json::value& payload)
      : plainSize(jsonTextSize(payload)), buffer(plainSize + kAeadTagSize) {
    Aad aad(1, type, session ? std::string_view(*session) : "", "p", "");
    writeJsonText(payload, reinterpret_cast<char*>(buffer.data()));
    aeadSealInto(key, counter, aad.view(), ByteView(buffer.data(), plainSize), buffer.data());
  }
  ByteView bytes() { return ByteView(buffer.data(), buffer.size()); }

  size_t plainSize;
  Scratch buffer;
};

}  // namespace

std::optional<json::object> jsonObjectOf(ByteView bytes) {
  // The parser checks UTF-8 strictly and refuses anything malformed. Its
  // working stack starts on this one, so small payloads allocate only
  // their values.
  unsigned char workspace[2048];
  json::parser parser(json::storage_ptr(), json::parse_options(), workspace);
  json::error_code ec;
  parser.write(reinterpret_cast<const char*>(bytes.data()), bytes.size(), ec);
  if (ec) return std::nullopt;
  json::value v = parser.release();
  if (!v.is_object()) return std::nullopt;
  return std::move(v.as_object());
}

Bytes envelopeAad(int64_t version, std::string_view type, std::string_view session, std::string_view keyKind,
                  std::string_view epoch) {
  Aad aad(version, type, session, keyKind, epoch);
  const ByteView bytes = aad.view();
  return Bytes(bytes.begin(), bytes.end());
}

json::object wrapPayload(ByteView key, int64_t counter, std::string_view type, const std::optional<std::string>& session,
                         const json::value& payload) {
  SealedPayload sealed(key, counter, type, session, payload);
  // Encoded straight into the JSON text (no zero fill first): payloads can
  // be large.
  json::string ct;
  const size_t ctSize = base64EncodedSize(sealed.bytes().size());
  ct.reserve(ctSize);
  ct.grow(ctSize);
  base64EncodeInto(sealed.bytes(), ct.data());
  json::object e(4);
  e.emplace("v", 1);
  e.emplace("k", "p");
  e.emplace("n", counter);
  e.emplace("ct", std::move(ct));
  json::object out(1);
  out.emplace("__e2e", std::move(e));
  return out;
}

std::string sealedFrameText(ByteView key, int64_t counter, std::string_view type,
                            const std::optional<std::string>& session, const json::object& frame) {
  static const json::value kNoPayload;
  const json::value* found = frame.if_contains("payload");
  SealedPayload sealed(key, counter, type, session, found ? *found : kNoPayload);

  // {"__e2e":{"v":1,"k":"p","n":N,"ct":"..."}}, the members in the order
  // wrapPayload gives them.
  constexpr std::string_view kHead = R"({"__e2e":{"v":1,"k":"p","n":)";
  constexpr std::string_view kCt = R"(,"ct":")";
  constexpr std::string_view kTail = R"("}})";
  constexpr std::string_view kPayloadKey = R"("payload":)";
  char digits[24];
  const std::string_view n(digits, static_cast<size_t>(std::to_chars(std::begin(digits), std::end(digits), counter).ptr - digits));
  const size_t ctSize = base64EncodedSize(sealed.bytes().size());
  const size_t envelopeSize = kHead.size() + n.size() + kCt.size() + ctSize + kTail.size();

  size_t total = 2;
  for (const auto& member : frame) {
    total += jsonStringTextSize(member.key()) + 1 +
             (member.key() == "payload" ? envelopeSize : jsonTextSize(member.value()));
  }
  if (frame.size() > 1) total += frame.size() - 1;
  if (!found) total += (frame.empty() ? 0 : 1) + kPayloadKey.size() + envelopeSize;

  std::string text(total, '\0');
  char* out = text.data();
  auto put = [&out](std::string_view part) {
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  };
  auto putEnvelope = [&] {
    put(kHead);
    put(n);
    put(kCt);
    base64EncodeInto(sealed.bytes(), out);
    out += ctSize;
    put(kTail);
  };
  *out++ = '{';
  bool first = true;
  for (const auto& member : frame) {
    if (!std::exchange(first, false)) *out++ = ',';
    out = writeJsonString(member.key(), out);
    *out++ = ':';
    if (member.key() == "payload") {
      putEnvelope();
    } else {
      out = writeJsonText(member.value(), out);
    }
  }
  if (!found) {
    if (!first) *out++ = ',';
    put(kPayloadKey);
    putEnvelope();
  }
  *out++ = '}';
  return text;
}

std::optional<json::object> unwrapPayload(ByteView key, const json::object& envelope, std::string_view type,
                                          const std::optional<std::string>& session) {
  const auto v = integerMember(envelope, "v");
  const auto n = integerMember(envelope, "n");
  const json::string* k = textMember(envelope, "k");
  const json::string* ct = textMember(envelope, "ct");
  const json::value* epochValue = envelope.if_contains("epoch");
  const json::string* epoch = epochValue ? epochValue->if_string() : nullptr;
  if (!v || !n || !k || !ct || (epochValue && !epoch)) return std::nullopt;
  // One buffer takes the decoded bytes and is then opened in place.
  const std::optional<size_t> sealedSize = base64DecodedSize(*ct);
  if (!sealedSize) return std::nullopt;
  Scratch scratch(*sealedSize);
  uint8_t* const sealed = scratch.data();
  if (!base64DecodeInto(*ct, sealed)) return std::nullopt;
  Aad aad(*v, type, session ? std::string_view(*session) : "", *k, epoch ? std::string_view(*epoch) : "");
  if (!aeadOpenInPlace(key, *n, aad.view(), std::span(sealed, *sealedSize))) return std::nullopt;
  return jsonObjectOf(ByteView(sealed, *sealedSize - kAeadTagSize));
}

bool isWrapped(const json::value& value) { return value.is_object() && value.as_object().contains("__e2e"); }

bool sealsDown(std::string_view type, bool strict) {
  return contains(kSealedTypes, type) || (strict && contains(kStrictTypes, type));
}

}  // namespace corvane
