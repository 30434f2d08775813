#include "app/core/provider_usage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "app/core/iso_time.h"

namespace corvane {

namespace {

namespace json = boost::json;

const json::value* member(const json::object& o, const char* key) { return o.if_contains(key); }

std::optional<std::string> text(const json::object& o, const char* key) {
  const json::value* v = member(o, key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::optional<double> decimal(std::string_view s) {
  const std::string t = trimmed(s);
  if (t.empty()) return std::nullopt;
  double d = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::general);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return d;
}

ProviderUsage reading(UsageProvider provider, UsageStatus status, std::optional<std::string> message) {
  ProviderUsage u;
  u.provider = provider;
  u.status = status;
  u.message = std::move(message);
  return u;
}

ProviderUsage signedOut(UsageProvider provider) {
  return reading(provider, UsageStatus::signedOut,
                 std::string("Sign in to ") + usageProviderLabel(provider) + " to see usage");
}

std::optional<UsageWindow> windowOf(const json::value* v, std::string label,
                                    const std::vector<const char*>& percentKeys, const char* resetKey) {
  if (!v || !v->is_object()) return std::nullopt;
  std::vector<const json::value*> candidates;
  for (const char* key : percentKeys) candidates.push_back(member(v->as_object(), key));
  std::optional<double> used = parseUsedPercent(candidates);
  if (!used) return std::nullopt;
  return UsageWindow{std::move(label), *used, parseResetTimestamp(member(v->as_object(), resetKey))};
}

bool present(const json::object& o, const char* key) {
  const json::value* v = member(o, key);
  return v && !v->is_null();
}

std::vector<UsageWindow> claudeWindows(const json::object& body) {
  std::vector<UsageWindow> out;
  const std::vector<const char*> keys{"utilization", "used_percentage"};
  if (auto w = windowOf(member(body, "five_hour"), "Session", keys, "resets_at")) out.push_back(*w);
  if (auto w = windowOf(member(body, "seven_day"), "Weekly", keys, "resets_at")) out.push_back(*w);
  for (const char* key : {"fable_weekly", "fable_seven_day", "seven_day_fable"}) {
    if (!present(body, key)) continue;
    if (auto w = windowOf(member(body, key), "Fable", keys, "resets_at")) out.push_back(*w);
    break;
  }
  return out;
}

std::vector<UsageWindow> codexWindows(const json::object& body) {
  std::vector<UsageWindow> out;
  const json::value* limits = member(body, "rate_limit");
  if (!limits || !limits->is_object()) return out;
  for (const char* key : {"primary_window", "secondary_window"}) {
    const json::value* w = member(limits->as_object(), key);
    if (!w || !w->is_object()) continue;
    if (auto window = windowOf(w, codexWindowLabel(member(w->as_object(), "limit_window_seconds")), {"used_percent"}, "reset_at")) {
      out.push_back(*window);
    }
  }
  return out;
}

ProviderUsage answered(UsageProvider provider, const json::object& entry, std::optional<WallTime> readAt) {
  std::optional<int64_t> status;
  if (const json::value* s = member(entry, "httpStatus")) {
    if (s->is_int64()) status = s->as_int64();
    if (s->is_uint64() && s->as_uint64() <= static_cast<uint64_t>(INT64_MAX)) status = static_cast<int64_t>(s->as_uint64());
  }
  if (std::optional<ProviderUsage> failure = usageFailureFor(provider, status)) return *failure;
  const char* label = usageProviderLabel(provider);
  const json::value* body = member(entry, "body");
  if (!body || !body->is_object()) {
    return reading(provider, UsageStatus::failed, std::string(label) + " answered in a shape this build cannot read");
  }
  std::vector<UsageWindow> windows =
      provider == UsageProvider::claude ? claudeWindows(body->as_object()) : codexWindows(body->as_object());
  if (windows.empty()) return reading(provider, UsageStatus::failed, std::string(label) + " reported no limits");
  ProviderUsage u = reading(provider, UsageStatus::ok, std::nullopt);
  u.windows = std::move(windows);
  u.readAt = readAt;
  if (auto key = text(entry, "account"); key && !key->empty()) u.accountKey = key;
  if (auto email = text(entry, "email")) {
    std::string t = trimmed(*email);
    if (!t.empty()) u.account = std::move(t);
  }
  return u;
}

}  // namespace

const char* usageProviderName(UsageProvider provider) {
  return provider == UsageProvider::claude ? "claude" : "codex";
}

const char* usageProviderLabel(UsageProvider provider) {
  return provider == UsageProvider::claude ? "Claude" : "Codex";
}

const UsageWindow* ProviderUsage::tightest() const {
  const UsageWindow* most = nullptr;
  for (const UsageWindow& w : windows) {
    if (!most || w.usedPercent > most->usedPercent) most = &w;
  }
  return most;
}

std::optional<double> parseUsedPercent(const std::vector<const json::value*>& candidates) {
  for (const json::value* v : candidates) {
    if (!v || v->is_null()) continue;
    std::optional<double> d;
    if (v->is_number()) {
      d = v->to_number<double>();
    } else if (v->is_string()) {
      d = decimal(v->as_string());
    } else {
      d = decimal(json::serialize(*v));
    }
    if (d && std::isfinite(*d)) return std::clamp(*d, 0.0, 100.0);
  }
  return std::nullopt;
}

std::optional<ProviderUsage> usageFailureFor(UsageProvider provider, std::optional<int64_t> httpStatus) {
  const std::string label = usageProviderLabel(provider);
  if (!httpStatus) return reading(provider, UsageStatus::failed, "Could not reach " + label);
  if (*httpStatus == 401 || *httpStatus == 403) return signedOut(provider);
  if (*httpStatus < 400) return std::nullopt;
  return reading(provider, UsageStatus::failed, label + " answered " + std::to_string(*httpStatus));
}

std::string codexWindowLabel(const json::value* seconds) {
  if (!seconds || !seconds->is_number()) return "Limit";
  const double raw = seconds->to_number<double>();
  // Beyond a billion years every length reads in days alike.
  if (!std::isfinite(raw) || raw <= 0) return "Limit";
  const double s = std::round(std::min(raw, 3.2e16));
  const auto whole = static_cast<int64_t>(s);
  const int64_t hours = whole / 3600;
  if (hours < 1) return std::to_string(whole / 60) + "m";
  if (hours < 24) return std::to_string(hours) + "h";
  const int64_t days = hours / 24;
  if (days == 7) return "Weekly";
  return std::to_string(days) + "d";
}

std::vector<ProviderUsage> parseUsageReadResult(const json::object& reply, std::optional<WallTime> readAt) {
  std::vector<ProviderUsage> out;
  const json::value* providers = member(reply, "providers");
  if (!providers || !providers->is_array()) return out;
  for (const json::value& item : providers->as_array()) {
    if (!item.is_object()) continue;
    const json::object& entry = item.as_object();
    std::optional<std::string> name = text(entry, "provider");
    UsageProvider provider;
    if (name == "claude") {
      provider = UsageProvider::claude;
    } else if (name == "codex") {
      provider = UsageProvider::codex;
    } else {
      continue;
    }
    std::optional<std::string> outcome = text(entry, "outcome");
    if (outcome == "answered") {
      out.push_back(answered(provider, entry, readAt));
    } else if (outcome == "signedOut") {
      std::optional<std::string> message = text(entry, "message");
      out.push_back(message && !message->empty() ? reading(provider, UsageStatus::signedOut, message)
                                                 : signedOut(provider));
    } else {
      out.push_back(*usageFailureFor(provider, std::nullopt));
    }
  }
  return out;
}

namespace {

std::optional<WallTime> resetFromNumber(double n) {
  if (!std::isfinite(n)) return std::nullopt;
  const double ms = std::round(n > 1e10 ? n : n * 1000);
  constexpr double kLimitMs = 1e8 * 86400.0 * 1000.0;
  if (std::fabs(ms) > kLimitMs) throw UsageReadError("Reset time out of range");
  return WallTime(std::chrono::duration_cast<WallTime::duration>(
      std::chrono::milliseconds(static_cast<int64_t>(ms))));
}

// Integer, 0x hexadecimal or real; the whole text.
std::optional<double> numericText(const std::string& t) {
  std::string_view v = t;
  bool negative = false;
  if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    uint64_t h = 0;
    auto [end, ec] = std::from_chars(v.data() + 2, v.data() + v.size(), h, 16);
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return negative ? -static_cast<double>(h) : static_cast<double>(h);
  }
  return decimal(t);
}

}  // namespace

std::optional<WallTime> parseResetTimestamp(const json::value* raw) {
  if (!raw) return std::nullopt;
  if (raw->is_number()) return resetFromNumber(raw->to_number<double>());
  if (!raw->is_string()) return std::nullopt;
  const std::string_view given = raw->as_string();
  const std::string t = trimmed(given);
  if (t.empty()) return std::nullopt;
  if (std::optional<double> n = numericText(t)) return resetFromNumber(*n);
  return parseIsoDateTime(given);
}

std::optional<std::string> resetsInLabel(const UsageWindow& window, WallTime now) {
  if (!window.resetsAt) return std::nullopt;
  const auto d = *window.resetsAt - now;
  if (d < std::chrono::minutes(1)) return std::nullopt;
  const int64_t m = std::chrono::duration_cast<std::chrono::minutes>(d).count();
  const int64_t h = m / 60;
  const int64_t days = h / 24;
  if (h == 0) return std::to_string(m) + "m";
  if (days >= 1) return std::to_string(days) + "d " + std::to_string(h % 24) + "h";
  return std::to_string(h) + "h " + std::to_string(m % 60) + "m";
}

std::vector<UsageAccount> groupUsageAccounts(const std::vector<ProviderUsage>& local,
                                             const std::vector<MachineUsage>& remote) {
  std::vector<UsageAccount> out;
  const auto firstOf = [](const std::vector<ProviderUsage>& readings, UsageProvider p) -> const ProviderUsage* {
    for (const ProviderUsage& u : readings) {
      if (u.provider == p) return &u;
    }
    return nullptr;
  };
  for (UsageProvider provider : {UsageProvider::claude, UsageProvider::codex}) {
    const ProviderUsage* own = firstOf(local, provider);
    std::vector<std::string> ownMachines;
    std::vector<UsageAccount> groups;
    for (const MachineUsage& machine : remote) {
      const ProviderUsage* u = firstOf(machine.readings, provider);
      if (!u || !u->hasFigures()) continue;
      if (u->accountKey && own && own->hasFigures() && own->accountKey == u->accountKey) {
        ownMachines.push_back(machine.machineName);
        continue;
      }
      auto same = u->accountKey ? std::find_if(groups.begin(), groups.end(),
                                               [&](const UsageAccount& g) { return g.reading.accountKey == u->accountKey; })
                                : groups.end();
      if (same != groups.end()) {
        same->machines.push_back(machine.machineName);
      } else {
        groups.push_back(UsageAccount{*u, false, {machine.machineName}});
      }
    }
    if (own) out.push_back(UsageAccount{*own, true, std::move(ownMachines)});
    for (UsageAccount& g : groups) out.push_back(std::move(g));
  }
  return out;
}

}  // namespace corvane
