#include "app/stats/corvane_stats.h"

#include <boost/json.hpp>
#include <cmath>
#include <ctime>

#include "app/core/iso_time.h"

namespace corvane {

namespace json = boost::json;

namespace {

// A finite number above 0 gives its integer part; anything else 0.
int64_t positiveInt(const json::value* v) {
  if (!v) return 0;
  double d;
  if (v->is_int64()) {
    d = static_cast<double>(v->get_int64());
  } else if (v->is_uint64()) {
    d = static_cast<double>(v->get_uint64());
  } else if (v->is_double()) {
    d = v->get_double();
  } else {
    return 0;
  }
  if (!std::isfinite(d) || d <= 0) return 0;
  return static_cast<int64_t>(std::trunc(d));
}

// Local date and time without a zone, to the millisecond.
std::string localIso(WallTime t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(((ms % 1000) + 1000) % 1000));
  return std::string(buf) + frac;
}

}  // namespace

CorvaneStats::CorvaneStats(std::unique_ptr<FileSnapshotStore> store) : store_(std::move(store)) {}

WallTime CorvaneStats::now() const { return Loop::current().clock().wallNow(); }

Future<void> CorvaneStats::load() {
  auto reading = store_->read();
  std::optional<std::string> text = co_await lifetime_.guard(std::move(reading));
  if (!text) co_return;
  boost::system::error_code ec;
  json::value v = json::parse(*text, ec);
  if (ec || !v.is_object()) co_return;
  const json::object& o = v.get_object();
  auto* version = o.if_contains("version");
  if (!version || !version->is_number() || version->to_number<double>() != 1) co_return;
  agentsSpawned_ = positiveInt(o.if_contains("agentsSpawned"));
  turns_ = positiveInt(o.if_contains("turns"));
  workedMs_ = positiveInt(o.if_contains("workedMs"));
  auto* first = o.if_contains("firstEventAt");
  firstEventAt_ = first && first->is_string() ? parseIsoDateTime(first->get_string()) : std::nullopt;
  notifyListeners();
}

std::optional<WallTime> CorvaneStats::stamp(std::optional<WallTime> t) {
  if (!firstEventAt_) firstEventAt_ = t.value_or(now());
  return firstEventAt_;
}

void CorvaneStats::onAgentSpawned() {
  ++agentsSpawned_;
  stamp();
  schedule();
  notifyListeners();
}

void CorvaneStats::onTurnStarted(const std::string& turnKey) {
  if (running_.count(turnKey)) return;
  WallTime t = now();
  running_.emplace(turnKey, t);
  ++turns_;
  stamp(t);
  schedule();
  notifyListeners();
}

void CorvaneStats::onTurnEnded(const std::string& turnKey, std::optional<WallTime> at) {
  auto it = running_.find(turnKey);
  if (it == running_.end()) return;
  WallTime start = it->second;
  running_.erase(it);
  WallTime end = at.value_or(now());
  if (end > start) workedMs_ += std::chrono::duration_cast<std::chrono::microseconds>(end - start).count() / 1000;
  schedule();
  notifyListeners();
}

std::optional<WallTime> CorvaneStats::turnStartedAt(const std::string& turnKey) const {
  auto it = running_.find(turnKey);
  return it == running_.end() ? std::nullopt : std::optional<WallTime>(it->second);
}

StatsSummary CorvaneStats::summary() const {
  return {agentsSpawned_, turns_, std::chrono::milliseconds(workedMs_), firstEventAt_};
}

Future<void> CorvaneStats::flush() {
  WallTime t = now();
  std::vector<std::string> keys;
  for (const auto& [k, start] : running_) keys.push_back(k);
  for (const auto& k : keys) onTurnEnded(k, t);
  timer_.cancel();
  auto writing = write();
  co_await writing;
}

void CorvaneStats::schedule() {
  if (timer_.isActive()) return;
  timer_ = lifetime_.startTimer(5s, [this] {
    timer_ = Timer();
    write().ignore();
  });
}

std::string CorvaneStats::encode() const {
  json::object o;
  o["version"] = 1;
  o["agentsSpawned"] = agentsSpawned_;
  o["turns"] = turns_;
  o["workedMs"] = workedMs_;
  if (firstEventAt_) {
    o["firstEventAt"] = localIso(*firstEventAt_);
  } else {
    o["firstEventAt"] = nullptr;
  }
  return json::serialize(o);
}

Future<void> CorvaneStats::write() { return store_->write(encode()); }

CorvaneStats& corvaneStats() {
  static CorvaneStats* stats = new CorvaneStats(std::make_unique<FileSnapshotStore>("corvane-stats"));
  return *stats;
}

Future<ui::AppExitResponse> StatsExitObserver::didRequestAppExit() {
  if (!flushed_) {
    flushed_ = true;
    auto flushing = stats_.flush();
    co_await flushing;
  }
  co_return ui::AppExitResponse::exit;
}

}  // namespace corvane
