#include "app/core/agent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/json_rules.h"
#include "app/core/text_pattern.h"
#include "app/core/text_units.h"
#include "app/core/uri_text.h"

namespace corvane {
namespace {

using namespace json_rules;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// The acceptance rules of the agent object's fields.
std::optional<std::string> safeLabel(const value& v) { return cutText(v, 80); }
std::optional<std::string> safeDetail(const value& v) { return shownText(v, 500); }
std::optional<std::string> safeUrl(const value& v) { return webAddress(v, 2048); }

std::optional<std::string> safeViewerUrl(const value& v) {
  auto url = safeUrl(v);
  if (!url || hasControlChar(*url) || hasWhiteSpace(*url) || !parseAbsoluteUri(*url)->hasAuthority) {
    return std::nullopt;
  }
  return url;
}

std::optional<std::string> safeCodexHome(const value& v) {
  const boost::json::string* s = v.if_string();
  if (!s) return std::nullopt;
  std::string_view text(s->data(), s->size());
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  bool drive = text.size() >= 3 && isLetter(text[0]) && text[1] == ':' && text[2] == '\\';
  bool absolute = text.starts_with('/') || drive;
  if (!absolute || hasControlChar(text) || utf16Length(text) > 4096) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> safeEngine(const value& v) {
  static const TextPattern kEngine("[a-zA-Z0-9._\\-]+");
  return matchingText(v, kEngine, 1, 64);
}

std::optional<std::string> safeWyl(const value& v) {
  static const TextPattern kWyl("[a-z0-9][a-z0-9\\-]{0,63}/[a-z0-9][a-z0-9\\-]{0,63}");
  return matchingText(v, kWyl, 0, 129);
}

std::optional<std::string> safeNamedAgent(const value& v) {
  static const TextPattern kNamed("[A-Za-z0-9_\\-]{1,64}");
  return matchingText(v, kNamed, 1, 64);
}

std::optional<std::string> safePermissionMode(const value& v) {
  static const TextPattern kMode("[A-Za-z]{1,32}");
  return matchingText(v, kMode, 1, 32);
}

// A field that must be a string when present: null and absence take the
// default, any other value makes the record unreadable.
std::string requiredText(const boost::json::object& json, std::string_view key, std::string fallback) {
  const value& v = field(json, key);
  if (v.is_null()) return fallback;
  if (!v.is_string()) throw AgentReadError("agent field " + std::string(key) + " is not a text");
  return std::string(v.get_string().data(), v.get_string().size());
}

bool readTerminalAvailable(const value& terminal) {
  bool available = false;
  if (const boost::json::array* runtimes = field(terminal, "runtimes").if_array()) {
    available = std::any_of(runtimes->begin(), runtimes->end(),
                            [](const value& r) { return oneOf(field(r, "backend"), {"tmux"}).has_value(); });
  }
  return flag(field(terminal, "available")).value_or(available);
}

std::optional<GridWebSearch> readWebSearch(const value& v) {
  auto text = oneOf(v, {"on", "unavailable", "unsupported"});
  if (!text) return std::nullopt;
  if (*text == "on") return GridWebSearch::On;
  return *text == "unavailable" ? GridWebSearch::Unavailable : GridWebSearch::Unsupported;
}

std::optional<GridSectionState> readGridState(const value& v) {
  auto text = oneOf(v, {"awake", "asleep", "waking", "unknown"});
  if (!text) return std::nullopt;
  if (*text == "awake") return GridSectionState::Awake;
  if (*text == "asleep") return GridSectionState::Asleep;
  return *text == "waking" ? GridSectionState::Waking : GridSectionState::Unknown;
}

std::string capitalized(std::string_view word) {
  std::string out = toLowerAscii(word);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// The span of group `index` of a match made on an ASCII-lowered copy, cut
// from the original text (lower-casing ASCII keeps every offset).
std::optional<std::string_view> originalGroup(std::string_view original, const TextMatch& m, std::size_t index) {
  auto g = m.group(index);
  if (!g) return std::nullopt;
  return original.substr(static_cast<std::size_t>(m.start(index)), g->size());
}

}  // namespace

std::optional<AgentActivity> AgentActivity::fromJson(const value& json) {
  if (!json.is_object()) return std::nullopt;
  auto state = oneOf(field(json, "state"), {"working", "idle", "unknown"});
  auto epoch = nonEmptyString(field(json, "epoch"));
  auto revision = integerIn(field(json, "revision"), 0, kInt64Max);
  auto validFor = finiteNumber(field(json, "validForMs"));
  if (!state || !epoch || !revision || !validFor || *validFor < 0) return std::nullopt;
  return AgentActivity{std::move(*state), std::move(*epoch), *revision,
                       static_cast<int64_t>(std::min(*validFor, 30000.0))};
}

AgentCloud AgentCloud::fromJson(const value& json) {
  AgentCloud cloud;
  cloud.links = listOf(field(json, "links"), std::numeric_limits<std::size_t>::max(),
                       [](const value& link) -> std::optional<AgentCloudLink> {
                         auto label = anyString(field(link, "label"));
                         auto url = anyString(field(link, "url"));
                         if (!label || !url || trimWhiteSpace(*label).empty() || trimWhiteSpace(*url).empty()) {
                           return std::nullopt;
                         }
                         std::string cutUrl(cutUtf16(*url, 2048));
                         if (!cutUrl.starts_with("https://")) return std::nullopt;
                         return AgentCloudLink{std::string(cutUtf16(*label, 80)), std::move(cutUrl)};
                       });
  auto place = anyString(field(json, "place"));
  if (place && !trimWhiteSpace(*place).empty()) cloud.place = cutUtf16(*place, 80);
  cloud.state = oneOf(field(json, "state"), {"starting", "working", "needs_input", "idle", "failed", "stopped"})
                    .value_or("idle");
  auto activity = anyString(field(json, "activity"));
  if (activity && !trimWhiteSpace(*activity).empty()) cloud.activity = std::string(cutUtf16(*activity, 200));
  cloud.messages = integerIn(field(json, "messages"), 0, kInt64Max).value_or(0);
  return cloud;
}

std::optional<AgentCloudLink> AgentCloud::pullRequest() const {
  static const TextPattern kPage("https://github\\.com/[A-Za-z0-9_\\-]+/[A-Za-z0-9_.\\-]+/pull/[0-9]+");
  for (const AgentCloudLink& link : links) {
    if (kPage.matches(link.url)) return link;
  }
  return std::nullopt;
}

std::optional<AgentOutputStats> AgentOutputStats::fromJson(const value& json) {
  if (!json.is_object()) return std::nullopt;
  auto count = [&](std::string_view key) { return integerIn(field(json, key), 0, kMaxSafeInteger - 1); };
  AgentOutputStats stats{count("linesAdded"), count("linesRemoved"), count("pullRequestsCreated"),
                         dateTime(field(json, "updatedAt"))};
  if (!stats.linesAdded || !stats.linesRemoved) {
    stats.linesAdded.reset();
    stats.linesRemoved.reset();
  }
  if (stats.isEmpty()) return std::nullopt;
  return stats;
}

std::optional<AgentPhase> AgentPhase::fromJson(const value& json) {
  if (!json.is_object()) return std::nullopt;
  auto name = shownText(field(json, "name"), 40);
  if (!name) return std::nullopt;
  AgentPhase phase;
  phase.id = shownText(field(json, "id"), 40).value_or(toLowerText(*name));
  phase.name = std::move(*name);
  auto state = oneOf(field(json, "state"), {"done", "active", "failed"});
  if (state == "done") phase.state = AgentPhaseState::Done;
  if (state == "active") phase.state = AgentPhaseState::Active;
  if (state == "failed") phase.state = AgentPhaseState::Failed;
  phase.artifact = shownText(field(json, "artifact"), 1024);
  return phase;
}

std::optional<AgentVerdict> AgentVerdict::fromJson(const value& json) {
  auto ready = flag(field(json, "ready"));
  if (!ready) return std::nullopt;
  return AgentVerdict{
      .ready = *ready,
      .summary = shownText(field(json, "summary"), 200),
      .errors = clampedCount(field(json, "errors"), 9999),
      .warnings = clampedCount(field(json, "warnings"), 9999),
      .artifact = shownText(field(json, "artifact"), 1024),
      .phases = listOf(field(json, "phases"), 12, AgentPhase::fromJson),
      .updatedAt = dateTime(field(json, "updatedAt")),
  };
}

std::optional<AgentPhase> AgentVerdict::activePhase() const {
  for (const AgentPhase& phase : phases) {
    if (phase.state == AgentPhaseState::Active) return phase;
  }
  return std::nullopt;
}

std::optional<AgentPhase> AgentVerdict::currentPhase() const {
  if (auto active = activePhase()) return active;
  for (auto it = phases.rbegin(); it != phases.rend(); ++it) {
    if (it->state != AgentPhaseState::Pending) return *it;
  }
  return std::nullopt;
}

std::optional<ForkedFrom> ForkedFrom::fromJson(const value& json) {
  auto agentId = nonEmptyString(field(json, "agentId"));
  if (!agentId) return std::nullopt;
  return ForkedFrom{std::move(*agentId), nonEmptyString(field(json, "name")).value_or("a corvane")};
}

std::optional<GridNote> GridNote::fromWire(const value& json) {
  auto model = safeLabel(field(json, "model"));
  if (!model) return std::nullopt;
  auto reason = oneOf(field(json, "reason"), {"not_served", "offline"});
  if (reason == "not_served") return GridNote{GridNoteNotServed{std::move(*model)}};
  auto machine = safeLabel(field(json, "machine"));
  if (reason == "offline" && machine) return GridNote{GridNoteOffline{std::move(*model), std::move(*machine)}};
  return std::nullopt;
}

Agent Agent::fromJson(const boost::json::object& json) {
  const value& idValue = field(json, "id");
  if (!idValue.is_string()) throw AgentReadError("agent id is not a text");
  const value& grid = field(json, "grid");
  if (!grid.is_null() && !grid.is_object()) throw AgentReadError("agent grid is not an object");

  Agent a;
  a.id = std::string(idValue.get_string().data(), idValue.get_string().size());
  a.name = requiredText(json, "name", "corvane");
  a.status = requiredText(json, "status", "active");

  const value& terminal = field(json, "terminal");
  a.terminalAvailable = readTerminalAvailable(terminal);
  if (!a.terminalAvailable) {
    a.terminalReason = safeLabel(field(terminal, "reason")).value_or("terminal unavailable (no verified terminal pane)");
  }

  const value& launch = field(json, "launch");
  a.launchState = oneOf(field(launch, "state"), {"starting", "failed", "held"}).value_or("ready");
  if (a.launchState == "failed") a.launchError = safeLabel(field(launch, "error"));
  if (a.launchState == "failed" || a.launchState == "held") a.launchDetail = safeDetail(field(launch, "detail"));

  a.gridModel = safeLabel(field(grid, "model"));
  a.gridWebSearch = readWebSearch(field(grid, "webSearch"));
  a.gridBaseUrl = safeUrl(field(grid, "baseUrl"));
  a.gridState = readGridState(field(grid, "state"));
  a.gridNote = GridNote::fromWire(field(grid, "note"));

  const value& tokenUsage = field(json, "tokenUsage");
  a.totalTokens = integerIn(field(tokenUsage, "totalTokens"), 0, kMaxSafeInteger - 1);
  if (a.totalTokens) a.tokenUsageUpdatedAt = dateTime(field(tokenUsage, "updatedAt"));

  a.engine = safeEngine(field(json, "engine"));
  if (auto runtime = runtimeModelDetails(field(json, "selectedModel"), a.id, a.engine)) {
    a.runtimeModelLabel = std::move(runtime->label);
    a.runtimeEffort = std::move(runtime->effort);
    a.runtimeModel = std::move(runtime->model);
  }

  a.activity = AgentActivity::fromJson(field(json, "activity"));
  a.sessionId = safeLabel(field(json, "sessionId"));
  a.title = safeLabel(field(json, "title"));
  a.engineDisplayName = safeLabel(field(json, "engineDisplayName"));
  a.engineIconHint = safeLabel(field(json, "engineIconHint"));
  const value& rawEngine = field(json, "engine");
  if (oneOf(rawEngine, {"codex"})) a.codexHome = safeCodexHome(field(json, "codexHome"));
  if (oneOf(rawEngine, {"claude"})) a.claudeHome = safeCodexHome(field(json, "claudeHome"));
  const value& parent = field(json, "parentAgentId");
  a.parentAgentId = safeLabel(parent.is_null() ? field(json, "parentId") : parent);
  a.startedBy = oneOf(field(json, "startedBy"), {"agent"});
  a.project = AgentProject::fromJson(field(json, "project"));
  a.gitContext = AgentGitContext::fromJson(field(json, "gitContext"));
  a.updatedAt = dateTime(field(json, "updatedAt"));
  a.createdAt = dateTime(field(json, "createdAt"));
  a.closeSupported = isTrue(field(json, "closeSupported"));
  a.nameChosen = flag(field(json, "nameChosen"));
  const value& closePlan = field(json, "closePlan");
  if (closePlan.is_object()) {
    a.closePlanState = oneOf(field(closePlan, "state"), {"waiting", "failed"});
    a.closePlanDetail = safeDetail(field(closePlan, "detail"));
  }
  a.lastOpenedAt = dateTime(field(json, "lastOpenedAt"));
  a.outputStats = AgentOutputStats::fromJson(field(json, "outputStats"));
  a.wyl = safeWyl(field(json, "wyl"));
  a.wylName = safeLabel(field(json, "wylName"));
  a.viewerUrl = safeViewerUrl(field(json, "viewerUrl"));
  a.viewerError = safeDetail(field(json, "viewerError"));
  a.viewerName = safeLabel(field(json, "viewerName"));
  a.verdict = AgentVerdict::fromJson(field(json, "verdict"));
  a.forkedFrom = ForkedFrom::fromJson(field(json, "forkedFrom"));
  a.forkable = flag(field(json, "forkable"));
  a.resumeMode = oneOf(field(json, "resumeMode"), {"shell", "conversation", "fresh"});
  a.permissionMode = safePermissionMode(field(json, "permissionMode"));
  a.bypassPermission = flag(field(json, "bypassPermission"));
  a.namedAgent = safeNamedAgent(field(json, "namedAgent"));
  if (oneOf(field(json, "location"), {"cloud"})) a.cloud = AgentCloud::fromJson(field(json, "cloud"));
  a.launchArgs = listOf(field(json, "launchArgs"), std::numeric_limits<std::size_t>::max(), anyString);
  return a;
}

Agent Agent::copyWith(const AgentChanges& changes) const {
  Agent copy = *this;
  if (changes.name) copy.name = *changes.name;
  if (changes.status) copy.status = *changes.status;
  if (changes.terminalAvailable) copy.terminalAvailable = *changes.terminalAvailable;
  if (changes.gitContext) copy.gitContext = changes.gitContext;
  if (changes.lastOpenedAt) copy.lastOpenedAt = changes.lastOpenedAt;
  if (changes.clearClosePlan) {
    copy.closePlanState.reset();
    copy.closePlanDetail.reset();
  }
  return copy;
}

std::string Agent::displayName() const {
  if (!isAutomaticCorvaneName(name)) return name;
  std::string_view shown = title ? trimWhiteSpace(*title) : std::string_view();
  return shown.empty() ? "Untitled Pane" : std::string(shown);
}

std::optional<AgentProject> Agent::displayProject() const {
  if (gitContext) {
    if (auto shown = gitContext->displayProject(project)) return shown;
  }
  return project;
}

bool Agent::canResumeConversation() const {
  return (engine == "claude" || engine == "codex") && sessionId && !sessionId->empty();
}

bool Agent::canPauseAndResume() const { return resumeMode || engine == "terminal" || canResumeConversation(); }

bool Agent::canFork() const {
  if (forkable) return *forkable;
  return engine == "claude" || engine == "codex" || engine == "opencode";
}

bool Agent::resumesFreshConversation() const {
  return resumeMode == "fresh" || (resumeMode == "conversation" && (!sessionId || sessionId->empty()));
}

bool Agent::continuesSession(const Agent& other) const {
  return createdAt == other.createdAt && (sessionId == other.sessionId || !other.sessionId || other.sessionId->empty());
}

bool isAutomaticCorvaneName(std::string_view name) {
  // "." is spelled out: only these four characters end a line here.
  static const TextPattern kAutomatic(
      "(?:(?:corvane|agent)-[1-9][0-9]*|[^\\n\\r\\u2028\\u2029]+ corvane [0-9]{1,2}-[0-9]{1,2} "
      "[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?)");
  return kAutomatic.matches(name);
}

bool sameMachineId(std::string_view a, std::string_view b) {
  auto key = [](std::string_view id) {
    std::string kept;
    for (char c : id) {
      if (c != '-') kept += c;
    }
    return toLowerText(kept);
  };
  return key(a) == key(b);
}

std::optional<RuntimeModelDetails> runtimeModelDetails(const value& selectedModel, std::string_view agentId,
                                                       const std::optional<std::string>& engine) {
  // Matched on an ASCII-lowered copy, which is the pattern's case rule.
  static const TextPattern kRuntimeId("runtime-v1:([^:]+):([a-z0-9_\\-]+):([^@]+)@([a-z0-9_\\-]+)");
  static const TextPattern kPathAfterSpaces(" {3,}(?=/|~/|[A-Za-z]:[\\\\/])");
  const boost::json::string* s = selectedModel.if_string();
  if (!s || !engine) return std::nullopt;
  std::string_view raw(s->data(), s->size());
  if (utf16Length(raw) > 1024) return std::nullopt;
  std::string lowered = toLowerAscii(raw);
  auto m = kRuntimeId.match(lowered);
  if (!m) return std::nullopt;
  if (*m->group(2) != toLowerAscii(*engine)) return std::nullopt;
  auto decodedId = decodeUriComponent(*originalGroup(raw, *m, 1));
  if (!decodedId || *decodedId != agentId) return std::nullopt;
  auto decodedModel = decodeUriComponent(*originalGroup(raw, *m, 3));
  if (!decodedModel) return std::nullopt;
  std::string model(trimWhiteSpace(*decodedModel));
  if (*engine == "opencode") {
    // The daemon can append the working folder after a wide gap.
    if (auto gap = kPathAfterSpaces.find(model)) model = std::string(trimWhiteSpace(model.substr(0, gap->start(0))));
  }
  if (model.empty() || utf16Length(model) > 256 || model == "<synthetic>" || hasControlChar(model)) {
    return std::nullopt;
  }
  std::string label = modelDisplayName(model);
  return RuntimeModelDetails{std::string(*m->group(4)), std::move(model), std::move(label)};
}

std::string modelDisplayName(std::string_view modelId) {
  static const TextPattern kFamily(
      "(?:claude-)?(fable|opus|sonnet|haiku)(?:-([0-9]+(?:[\\-.][0-9]{1,2})*))?(\\[1m\\])?");
  static const TextPattern kGpt("gpt-([0-9]+(?:\\.[0-9]+)*)(?:-(astra|sol|terra|luna|codex))?");
  std::string lowered = toLowerAscii(modelId);
  if (auto m = kFamily.match(lowered)) {
    std::string out = capitalized(*m->group(1));
    if (auto version = m->group(2)) {
      std::string dotted(*version);
      std::replace(dotted.begin(), dotted.end(), '-', '.');
      out += " " + dotted;
    }
    if (auto suffix = originalGroup(modelId, *m, 3)) out += *suffix;
    return out;
  }
  if (auto m = kGpt.match(lowered)) {
    std::string out = "GPT-" + std::string(*m->group(1));
    if (auto variant = m->group(2)) out += " " + capitalized(*variant);
    return out;
  }
  return std::string(modelId);
}

}  // namespace corvane
