#include "app/measurement/product_flow.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace corvane {

namespace {

constexpr std::array<ProductFlowInfo, 35> kFlows = {{
    {"setup", 1, false},
    {"setup_corvane", 1, false},
    {"setup_tmux", 1, false},
    {"setup_clipboard", 1, false},
    {"sign_in", 1, false},
    {"workspace_connect", 1, false},
    {"computer_link", 1, false},
    {"remote_connect", 1, false},
    {"viewer_open", 1, false},
    {"update_check", 1, false},
    {"update_stage", 1, false},
    {"app_start", 1, false},
    {"workspace_ready", 1, false},
    {"viewer_load", 1, false},
    {"update_apply", 1, false},
    {"update_relaunch", 1, false},
    {"connect_user", 1, false},
    {"connect_auto", 1, false},
    {"resume_recovery", 1, false},
    {"phone_offer", 3, true},
    {"phone_offer_returning", 6, true},
    {"share_invite", 5, false},
    {"share_accept", 5, false},
    {"agent_import", 7, false},
    {"phone_offer_after_work", 4, true},
    {"phone_offer_away_waited", 4, true},
    {"phone_offer_away_finished", 4, true},
    {"sign_in_scan", 1, false},
    {"sign_in_google", 1, false},
    {"sign_in_apple", 1, false},
    {"sign_in_email", 1, false},
    {"computer_wait", 1, false},
    {"session_open", 1, false},
    {"first_message", 1, false},
    {"notify_permission", 1, false},
}};

}  // namespace

const ProductFlowInfo& productFlowInfo(ProductFlow flow) { return kFlows.at(static_cast<size_t>(flow)); }

int productFlowPosition(ProductFlow flow) { return static_cast<int>(flow); }

std::string_view productOutcomeName(ProductOutcome outcome) {
  switch (outcome) {
    case ProductOutcome::ok: return "ok";
    case ProductOutcome::failed: return "failed";
    case ProductOutcome::cancelled: return "cancelled";
    case ProductOutcome::unknown: return "unknown";
  }
  return "unknown";
}

const std::vector<ProductFlow>& newerProductFlows() {
  static const std::vector<ProductFlow> flows = [] {
    std::vector<ProductFlow> out;
    for (size_t i = 0; i < kFlows.size(); ++i) {
      if (kFlows[i].vocabulary > 1) out.push_back(static_cast<ProductFlow>(i));
    }
    std::stable_sort(out.begin(), out.end(), [](ProductFlow a, ProductFlow b) {
      return productFlowInfo(a).key.size() > productFlowInfo(b).key.size();
    });
    return out;
  }();
  return flows;
}

std::string_view shortDurationBucket(int64_t ms) {
  if (ms < 1000) return "under_1s";
  if (ms < 10000) return "1s_to_10s";
  if (ms < 60000) return "10s_to_1m";
  return "over_1m";
}

std::string_view longDurationBucket(int64_t seconds) {
  if (seconds < 60) return "under_1m";
  if (seconds < 300) return "1m_to_5m";
  return "over_5m";
}

int healthMeasureVocabulary(std::string_view key) {
  if (key == "frame_slow_wait" || key == "frame_slow_build" || key == "frame_slow_raster" ||
      key == "frame_long_collector") {
    return 2;
  }
  if (key.starts_with("first_run_") || key.starts_with("shared_invites_")) return 5;
  return 1;
}

std::string_view addPhoneOpeningKey(AddPhoneOpening opening) {
  switch (opening) {
    case AddPhoneOpening::account: return "account";
    case AddPhoneOpening::command: return "command";
    case AddPhoneOpening::machines: return "machines";
    case AddPhoneOpening::menu: return "menu";
    case AddPhoneOpening::offer: return "offer";
    case AddPhoneOpening::titlebar: return "titlebar";
  }
  return "menu";
}

}  // namespace corvane
