// The agent, agent-message, machine, git-context, guest-folder, usage,
// device-history, device-removal and removed-machine readers and the JSON rules on hostile JSON: readers give a
// value or their own read error, never another failure, and every rule
// keeps its promise (lengths, ranges, finiteness).
#include <cmath>

#include "app/core/agent.h"
#include "app/core/agent_git_context.h"
#include "app/core/agent_message.h"
#include "app/core/guest_folders.h"
#include "app/core/json_rules.h"
#include "app/core/local_model.h"
#include "app/core/machine.h"
#include "app/core/provider_usage.h"
#include "app/core/text_units.h"
#include "app/device_log/dev_log_history.h"
#include "app/device_log/dev_log_removal.h"
#include "app/device_log/viewer_device_log.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;
namespace json = boost::json;

namespace {

void checkRules(const json::value& v) {
  using namespace json_rules;
  constexpr size_t kMax = 16;
  if (auto s = cutText(v, kMax)) FUZZ_CHECK(!s->empty() && utf16Length(*s) <= kMax);
  if (auto s = plainText(v, kMax)) FUZZ_CHECK(!s->empty() && utf16Length(*s) <= kMax);
  if (auto s = shownText(v, kMax)) FUZZ_CHECK(!s->empty() && utf16Length(*s) <= kMax);
  if (auto s = nonEmptyString(v)) FUZZ_CHECK(!s->empty());
  webAddress(v, 200);
  flag(v);
  if (auto i = integerIn(v, -5, 5)) FUZZ_CHECK(*i >= -5 && *i <= 5);
  if (auto d = finiteNumber(v)) FUZZ_CHECK(std::isfinite(*d));
  int64_t count = clampedCount(v, 100);
  FUZZ_CHECK(count >= 0 && count <= 100);
  dateTime(v);
  auto texts = listOf(v, 3, [](const json::value& e) { return anyString(e); });
  FUZZ_CHECK(texts.size() <= 3);
}

void walk(const json::value& v, int depth) {
  checkRules(v);
  if (depth > 3) return;
  if (const json::object* o = v.if_object()) {
    for (const auto& member : *o) walk(member.value(), depth + 1);
  } else if (const json::array* a = v.if_array()) {
    for (const json::value& e : *a) walk(e, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json::error_code ec;
  json::value v = json::parse(fuzz::textOf(data, size), ec);
  if (ec) return 0;
  walk(v, 0);
  AgentGitContext::fromJson(v);
  AgentGitContext::validatedPrUrl(v);
  if (auto m = AgentMessage::fromJson(v)) {
    FUZZ_CHECK(!m->id.empty() && !m->to.empty() && !m->from.machineId.empty() && !m->from.agentId.empty());
    AgentMessage merged = m->merge(*m);
    FUZZ_CHECK(merged.statuses.size() <= m->statuses.size());
    m->firstLine();
  }
  if (auto history = DeviceLogHistory::fromJson(v)) FUZZ_CHECK(v.as_object().at("rows").is_array());
  for (const auto& removed : removedMachinesOf(v)) FUZZ_CHECK(!removed.first.empty());
  if (auto removal = DeviceRemovalNotice::fromJson(v)) {
    FUZZ_CHECK(DeviceRemovalNotice::fromJson(removal->toJson()) == removal);
    FUZZ_CHECK(!removal->sentence().empty() && !removal->title().empty());
  }
  if (const json::object* o = v.if_object()) {
    try {
      Agent::fromJson(*o);
    } catch (const AgentReadError&) {
    }
    try {
      Machine::fromJson(*o);
    } catch (const MachineReadError&) {
    }
    try {
      LocalModel m = LocalModel::fromJson(*o);
      if (m.operation && m.operation->progress) {
        FUZZ_CHECK(*m.operation->progress >= 0 && *m.operation->progress <= 1);
      }
      m.displayName();
      codingNote(m);
      modelMarkAsset(m.name);
    } catch (const LocalModelReadError&) {
    }
    if (auto folders = GuestFolders::fromJson(*o)) {
      for (const GuestFolder& f : folders->folders) FUZZ_CHECK(isAbsoluteGuestPath(f.path));
    }
    std::vector<ProviderUsage> usage;
    try {
      usage = parseUsageReadResult(*o);
    } catch (const UsageReadError&) {
    }
    for (const ProviderUsage& u : usage) {
      FUZZ_CHECK(u.status != UsageStatus::ok || !u.windows.empty());
      FUZZ_CHECK(u.status == UsageStatus::ok || (u.windows.empty() && u.message));
      for (const UsageWindow& w : u.windows) FUZZ_CHECK(std::isfinite(w.usedPercent) && w.usedPercent >= 0 && w.usedPercent <= 100);
    }
  }
  return 0;
}
