// Reading a large Swarm (a /parts answer of about 5.6 MB: decode, first
// load, state map, snapshot) and taking a changes answer and a page of
// 1,000 new messages. Goals: snapshot under 40 ms, changes under 5 ms.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <memory>

#include "app/super_tabs/super_tab_message.h"
#include "app/super_tabs/super_tab_parts.h"
#include "app/super_tabs/super_tab_snapshot.h"

namespace corvane {
namespace {

namespace json = boost::json;

json::object person(int i) {
  return {{"id", "p" + std::to_string(i)}, {"email", "person" + std::to_string(i) + "@example.invalid"},
          {"role", "collaborator"}, {"name", "Person " + std::to_string(i)}};
}

json::object agent(int i) {
  return {{"id", "a" + std::to_string(i)},           {"name", "Agent " + std::to_string(i)},
          {"machineId", "m" + std::to_string(i % 40)}, {"corvaneId", "k" + std::to_string(i)},
          {"contributorId", "p" + std::to_string(i % 200)}, {"configuration", {{"engine", "e"}, {"model", "m"}}},
          {"alerting", json::array{"a", "b"}}};
}

json::object conversation(int i, int64_t lastSequence) {
  return {{"id", "c" + std::to_string(i)},
          {"title", "Conversation number " + std::to_string(i)},
          {"projectId", "lead"},
          {"agentIds", json::array{"a" + std::to_string(i % 300), "a" + std::to_string((i + 1) % 300)}},
          {"brief", std::string(1550, 'b')},
          {"checks", json::array{json::object{{"name", "build"}, {"state", "passed"}}}},
          {"pullRequestUrls", json::array{"https://github.com/o/r/pull/" + std::to_string(i)}},
          {"lastMessageSequence", lastSequence},
          {"lastMainSequence", lastSequence}};
}

json::object env(const std::string& key, int64_t version, json::object data) {
  return {{"key", key}, {"version", version}, {"data", std::move(data)}};
}

// About 5.6 MB of JSON text: 200 people, 300 agents, 40 machines and
// 3,000 conversations.
std::string largeParts() {
  json::object head{{"id", "s1"}, {"name", "Team"}, {"ownerId", "p0"}, {"version", 1}, {"invitations", json::array()}};
  json::array members, agents, groups, machines;
  for (int i = 0; i < 200; ++i) members.push_back(env("p" + std::to_string(i), 1, person(i)));
  for (int i = 0; i < 300; ++i) agents.push_back(env("a" + std::to_string(i), 1, agent(i)));
  for (int i = 0; i < 40; ++i) {
    machines.push_back(env("m" + std::to_string(i), 1, {{"machineId", "m" + std::to_string(i)}, {"name", "box"}}));
  }
  for (int i = 0; i < 3000; ++i) groups.push_back(env("c" + std::to_string(i), 1, conversation(i, 10)));
  json::object readMarks;
  for (int i = 0; i < 3000; ++i) readMarks["c" + std::to_string(i)] = 5;
  json::object doc{{"format", 2},       {"cursor", "100"},     {"epoch", 1},
                   {"lastChangedAt", 1}, {"head", env("head", 1, head)}, {"members", members},
                   {"agents", agents},   {"groups", groups},   {"machines", machines},
                   {"derived", {{"mentionsWaiting", 0}, {"readMarks", readMarks}}}};
  return json::serialize(doc);
}

void BM_ReadLargeSnapshot(benchmark::State& state) {
  std::string text = largeParts();
  for (auto _ : state) {
    SuperTabParts parts = SuperTabParts::firstLoad(json::parse(text));
    SuperTabSnapshot snapshot = SuperTabSnapshot::fromJson(parts.state());
    benchmark::DoNotOptimize(snapshot.conversations.size());
  }
  state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ReadLargeSnapshot)->Unit(benchmark::kMillisecond);

// 1,000 new messages spread over 50 conversations: the changes answer that
// reports them (their groups at a new version) and the page that brings them.
void BM_ApplyChangesOfAThousandMessages(benchmark::State& state) {
  std::string text = largeParts();
  json::array groups;
  for (int i = 0; i < 50; ++i) groups.push_back(env("c" + std::to_string(i), 2, conversation(i, 30)));
  std::string changes = json::serialize(json::object{{"cursor", "101"}, {"groups", groups}, {"derived", {{"mentionsWaiting", 1}}}});
  json::array messages;
  for (int i = 0; i < 1000; ++i) {
    messages.push_back(json::object{{"id", "m" + std::to_string(i)},
                                    {"conversationId", "c" + std::to_string(i % 50)},
                                    {"text", "A message of ordinary length, about one line of chat text. " + std::to_string(i)},
                                    {"sequence", 11 + i / 50},
                                    {"author", {{"id", "p1"}, {"kind", "person"}}},
                                    {"createdAt", "2026-01-15T12:00:00.000Z"},
                                    {"reactions", json::array{json::object{{"emoji", "tada"}, {"by", json::array()}}}}});
  }
  std::string page = json::serialize(json::object{{"messages", messages}, {"next", nullptr}});
  for (auto _ : state) {
    state.PauseTiming();
    auto parts = std::make_unique<SuperTabParts>(SuperTabParts::firstLoad(json::parse(text)));
    state.ResumeTiming();
    SuperTabPartsChange change = parts->apply(json::parse(changes).as_object());
    json::value decoded = json::parse(page);
    std::vector<SuperTabMessage> read;
    read.reserve(1000);
    for (const auto& m : decoded.at("messages").as_array()) read.push_back(SuperTabMessage::fromJson(m.as_object()));
    benchmark::DoNotOptimize(change.changed);
    benchmark::DoNotOptimize(read.size());
    state.PauseTiming();  // dropping the large parts is not part of taking the change
    parts.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ApplyChangesOfAThousandMessages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
