#include "app/screens/workspace_subscription_usage.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "app/shared/app_theme.h"
#include "app/shared/status_line_style.h"

namespace corvane {

namespace json = boost::json;

namespace {

std::optional<std::string> usageTextAt(const json::object& row, const char* key) {
  const json::value* v = row.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

std::vector<std::string> usageTextsAt(const json::object& row, const char* key) {
  std::vector<std::string> out;
  const json::value* v = row.if_contains(key);
  if (!v || !v->is_array()) return out;
  for (const json::value& item : v->get_array())
    if (item.is_string()) out.emplace_back(item.get_string());
  return out;
}

std::optional<double> usagePercentAt(const json::object& row) {
  const json::value* v = row.if_contains("remainingPercent");
  if (!v || !v->is_number()) return std::nullopt;
  const double r = v->to_number<double>();
  if (!std::isfinite(r)) return std::nullopt;
  return std::clamp(r, 0.0, 100.0);
}

std::string joined(const std::vector<std::string>& parts, const std::string& by) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? by : "") + parts[i];
  return out;
}

}  // namespace

std::string subscriptionSearchId(const json::object& row) {
  return "model:subscription:" + usageTextAt(row, "engine").value_or("") + ":" + usageTextAt(row, "title").value_or("") +
         ":" + usageTextAt(row, "accountKey").value_or(usageTextAt(row, "account").value_or(""));
}

WorkspaceSubscriptionUsage WorkspaceSubscriptionUsage::fromRows(const json::array& rows) {
  WorkspaceSubscriptionUsage usage;
  std::map<std::string, int> seen;
  for (const json::value& value : rows) {
    if (!value.is_object()) continue;
    const json::object& row = value.get_object();
    const std::optional<std::string> status = usageTextAt(row, "status");
    if (status == "Not signed in") continue;
    WorkspaceSubscriptionAccount a;
    a.engine = usageTextAt(row, "engine").value_or("");
    a.title = a.engine == "claude"  ? "Claude Code"
              : a.engine == "codex" ? "Codex"
                                    : usageTextAt(row, "title").value_or("Subscription");
    const std::string account = usageTextAt(row, "account").value_or("");
    const std::string base = a.engine + ":" + usageTextAt(row, "accountKey").value_or(account);
    a.id = base + ":" + std::to_string(seen[base]++);
    a.field = subscriptionSearchId(row);
    const std::optional<double> r = usagePercentAt(row);
    const int whole = r ? static_cast<int>(std::floor(*r)) : 0;
    a.text = !r ? "—" : *r > 0 && *r < 1 ? "<1%" : std::to_string(whole) + "%";
    std::string line;
    if (!r) {
      line = status.value_or("Usage unavailable");
    } else {
      line = a.text + " remaining";
      if (*r == 0) line += " · Limit reached";
      else if (whole <= 5) line += " · Nearly at limit";
      else if (whole <= 20) line += " · Running low";
    }
    std::vector<std::string> places;
    if (const json::value* local = row.if_contains("local"); local && local->is_bool() && local->get_bool())
      places.emplace_back("This computer");
    for (std::string& m : usageTextsAt(row, "machines")) places.push_back(std::move(m));
    std::vector<std::string> lines{a.title};
    if (!account.empty()) lines.push_back("Account: " + account);
    if (!places.empty()) lines.push_back("On: " + joined(places, ", "));
    lines.push_back(line);
    for (std::string& d : usageTextsAt(row, "details")) lines.push_back(std::move(d));
    lines.emplace_back("View subscription details.");
    a.detail = joined(lines, "\n");
    a.tone = !r || whole > 20 ? WorkspaceUsageTone::normal
             : whole > 5      ? WorkspaceUsageTone::low
                              : WorkspaceUsageTone::exhausted;
    usage.accounts.push_back(std::move(a));
  }
  return usage;
}

std::string WorkspaceSubscriptionUsage::text() const {
  if (accounts.empty()) return "Subscriptions";
  std::vector<std::string> parts;
  for (const WorkspaceSubscriptionAccount& a : accounts) parts.push_back(a.title + " " + a.text);
  return joined(parts, "   ");
}

std::string WorkspaceSubscriptionUsage::detail() const {
  if (accounts.empty()) return "View subscription allowance and reset times";
  std::vector<std::string> parts;
  for (const WorkspaceSubscriptionAccount& a : accounts) parts.push_back(a.detail);
  return joined(parts, "\n\n");
}

ui::Color WorkspaceSubscriptionAccount::ink(ui::Color color, ui::Color surface) const {
  const ui::Color chosen = tone == WorkspaceUsageTone::exhausted ? AppPalette::usageCritical()
                           : tone == WorkspaceUsageTone::low     ? AppPalette::usageLow()
                                                                 : color;
  return statusLineInkOnSurface(chosen, surface);
}

json::object WorkspaceSubscriptionAccount::native(ui::Color color, ui::Color surface, bool interactive) const {
  json::object out{{"text", text},           {"label", detail},       {"detail", detail},
                   {"field", field},         {"paneId", 0},           {"iconEngine", engine},
                   {"interactive", interactive}};
  if (engine == "claude") out["iconColor"] = AppTheme::isDark() ? uint64_t{0xFFCC7C5E} : uint64_t{0xFFC2633F};
  out["segments"] = json::array{json::object{{"text", text}, {"foreground", static_cast<uint64_t>(ink(color, surface).argb)}}};
  return out;
}

}  // namespace corvane
