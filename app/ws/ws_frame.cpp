#include "app/ws/ws_frame.h"

#include "app/core/secure_random.h"
#include "app/platform/ascii_text.h"

#include <array>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace corvane {

WsRequestFailure::WsRequestFailure(std::string type, std::string error, std::optional<std::string> detail,
                                   json::object payload)
    : Failure(type + ": " + error + (detail ? " — " + *detail : "")),
      type_(std::move(type)),
      error_(std::move(error)),
      detail_(std::move(detail)),
      payload_(std::move(payload)) {}

WsRequestFailure WsRequestFailure::fromReply(const json::object& frame, const json::object& payload) {
  std::string type = "unknown_result";
  if (auto* t = frame.if_contains("type"); t && t->is_string()) type = std::string(t->get_string());
  std::string error;
  if (auto* e = payload.if_contains("error")) error = e->is_string() ? std::string(e->get_string()) : json::serialize(*e);
  std::optional<std::string> detail;
  if (auto* d = payload.if_contains("detail"); d && d->is_string() && !d->get_string().empty()) {
    detail = std::string(d->get_string());
  }
  return WsRequestFailure(std::move(type), std::move(error), std::move(detail), payload);
}

std::string newRequestId() {
  std::array<unsigned char, 16> bytes{};
  fillSecureRandomBuffered(bytes);
  return "dsk_" + toLowerHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool worthLogging(std::string_view type) {
  static constexpr std::string_view kQuiet[] = {
      "agent_read_file", "agent_read_file_result", "agent_instructions_read", "agent_instructions_read_result",
      "agent_instructions_write", "agent_instructions_write_result", "agent_handoff_prepare",
      "agent_handoff_prepare_result", "agent_handoff_complete", "agent_handoff_complete_result", "project_preview",
      "project_preview_result", "window_name", "window_name_result", "git_project_info", "git_project_info_result",
      "git_pull_requests_status", "git_pull_requests_status_result", "terminal_output", "terminal_input",
      "terminal_resize", "terminal_sync", "dial_scroll", "dial_focus", "dial_selection", "app_selection_result",
      "dial_visit", "app_visit_result", "dial_form", "app_form_result", "ping", "pong", "pair", "pair_result"};
  static constexpr std::string_view kQuietPrefixes[] = {"phone_pair", "viewer_surface", "api_connections",
                                                        "connectors", "orchestrator", "super_tabs",
                                                        "route_", "corvane_share_", "observer_"};
  for (auto q : kQuiet) {
    if (type == q) return false;
  }
  for (auto p : kQuietPrefixes) {
    if (type.substr(0, p.size()) == p) return false;
  }
  return true;
}

bool expectedRefusal(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const WsRequestFailure& f) {
    return f.error() == "MESSAGES_OFF" || f.error() == "UNKNOWN_ACTION" || f.error() == "GUEST_NOT_ALLOWED";
  } catch (...) {
    return false;
  }
}

std::optional<json::value> decodeOrNull(std::string_view text) {
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  if (ec) return std::nullopt;
  return v;
}

std::string redactForLog(std::string_view text) {
  if (auto v = decodeOrNull(text)) {
    if (v->is_object()) return summariseForLog(v->get_object());
    std::string shown = redactValue(*v);
    if (utf16Length(shown) <= 1200) return shown;
    return std::string(cutUtf16(shown, 1200)) + "…";
  }
  // Not JSON: nothing of it is safe to show.
  return "(" + std::to_string(text.size()) + " bytes, not JSON)";
}

}  // namespace corvane
