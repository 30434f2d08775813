#include "tools/fake_service/fake_swarm_service.h"

#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace corvane::fake {

namespace {

const char* const kKinds[] = {"members", "agents", "groups", "machines", "starts", "progress"};

struct Part {
  int64_t version = 0;
  int64_t tick = 0;  // the change counter when it last changed
  json::object data;
  bool dormant = false;
};

struct Swarm {
  std::string id;
  json::object head;
  int64_t headVersion = 1;
  int64_t headTick = 0;
  std::map<std::string, std::map<std::string, Part>> kinds;  // kind -> key -> part
  std::vector<std::string> groupOrder;
  std::map<std::string, json::array> messages;
  std::map<std::string, int64_t> readMarks;
  std::map<std::string, json::value> commands;  // operation id -> result
  int64_t counter = 0;
  int64_t nextSequence = 1;
  int64_t lastChangedAt = 1000;
};

std::string decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

std::map<std::string, std::string> queryOf(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    std::string pair = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t eq = pair.find('=');
    out[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::vector<std::string> segmentsOf(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    out.push_back(decode(path.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The id the client derives for a message send: the first 24 hex digits
// of SHA-256 over ["<tab>","person:<account>","<operation id>"].
std::string derivedMessageId(const std::string& tabId, const std::string& personId, const std::string& operationId) {
  std::string input = json::serialize(json::array{json::string(tabId), json::string("person:" + personId),
                                                  json::string(operationId)});
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < 12; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

bool isOperationId(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

json::object envelope(const std::string& key, const Part& part, bool withData = true) {
  json::object env{{"key", key}, {"version", part.version}};
  if (withData) env["data"] = part.data;
  env["changedAt"] = part.tick;
  return env;
}

}  // namespace

// Every call comes from this person (the fake's signed-in account).
constexpr const char* kSwarmPerson = "user-1";

struct FakeSwarmService::State {
  mutable std::mutex mutex;  // for the test thread; the service thread also holds its own lock
  std::map<std::string, Swarm> swarms;
  std::map<std::string, std::deque<ServiceReply>> failures;
  size_t threadPageSize = 50;

  Swarm& swarm(const std::string& id) { return swarms.at(id); }

  void touch(Swarm& s) {
    ++s.counter;
    s.lastChangedAt += 1000;
  }

  void putPart(Swarm& s, const std::string& kind, const std::string& key, json::object data) {
    touch(s);
    Part& part = s.kinds[kind][key];
    ++part.version;
    part.tick = s.counter;
    part.data = std::move(data);
    part.dormant = false;
    if (kind == "groups" && std::find(s.groupOrder.begin(), s.groupOrder.end(), key) == s.groupOrder.end()) {
      s.groupOrder.push_back(key);
    }
  }

  json::object firstLoad(const Swarm& s) const {
    json::object doc{{"format", 2}, {"cursor", std::to_string(s.counter)}, {"epoch", 1},
                     {"lastChangedAt", s.lastChangedAt}};
    doc["head"] = json::object{{"key", "head"}, {"version", s.headVersion}, {"data", s.head}};
    for (const char* kind : kKinds) {
      json::array list;
      auto it = s.kinds.find(kind);
      if (it != s.kinds.end()) {
        for (const auto& [key, part] : it->second) {
          if (!part.dormant) list.push_back(envelope(key, part));
        }
      }
      doc[kind] = std::move(list);
    }
    json::object derived{{"readMarks", json::object()}};
    for (const auto& [c, mark] : s.readMarks) derived["readMarks"].as_object()[c] = mark;
    doc["derived"] = std::move(derived);
    return doc;
  }

  json::object changes(const Swarm& s, int64_t since) const {
    json::object doc;
    if (s.headTick > since) doc["head"] = json::object{{"key", "head"}, {"version", s.headVersion}, {"data", s.head}};
    for (const char* kind : kKinds) {
      auto it = s.kinds.find(kind);
      if (it == s.kinds.end()) continue;
      json::array list;
      for (const auto& [key, part] : it->second) {
        if (part.tick <= since) continue;
        json::object env = envelope(key, part, !part.dormant);
        if (part.dormant) env["dormant"] = true;
        list.push_back(std::move(env));
      }
      if (!list.empty()) doc[kind] = std::move(list);
    }
    json::object derived{{"readMarks", json::object()}};
    for (const auto& [c, mark] : s.readMarks) derived["readMarks"].as_object()[c] = mark;
    doc["derived"] = std::move(derived);
    doc["cursor"] = std::to_string(s.counter);
    doc["epoch"] = 1;
    doc["lastChangedAt"] = s.lastChangedAt;
    return doc;
  }

  std::string appendMessage(Swarm& s, const std::string& conversationId, const std::string& text,
                            const std::string& authorId, const std::optional<std::string>& thread,
                            std::optional<std::string> messageId = std::nullopt) {
    int64_t sequence = s.nextSequence++;
    std::string id = messageId ? *messageId : "m" + std::to_string(sequence);
    json::object message{{"id", id},
                         {"conversationId", conversationId},
                         {"text", text},
                         {"sequence", sequence},
                         {"author", {{"id", authorId}, {"kind", "person"}}},
                         {"createdAt", "2026-01-15T12:00:00.000Z"}};
    if (thread) message["thread"] = *thread;
    s.messages[conversationId].push_back(message);
    Part& group = s.kinds["groups"].at(conversationId);
    json::object data = group.data;
    data["lastMessageSequence"] = sequence;
    if (!thread) data["lastMainSequence"] = sequence;
    putPart(s, "groups", conversationId, std::move(data));
    return id;
  }

  json::object threadsOf(const json::array& messages) const {
    std::map<std::string, json::object> threads;
    for (const auto& m : messages) {
      const json::object& o = m.as_object();
      const json::value* thread = o.if_contains("thread");
      if (!thread || !thread->is_string()) continue;
      json::object& t = threads[std::string(thread->get_string())];
      t["id"] = *thread;
      t["replies"] = (t.contains("replies") ? t["replies"].as_int64() : 0) + 1;
      t["lastSequence"] = o.at("sequence");
      t["people"] = json::array{o.at("author").at("id")};
    }
    json::object out;
    json::array list;
    for (auto& [id, t] : threads) list.push_back(std::move(t));
    out["threads"] = std::move(list);
    return out;
  }

  // The thread a send's `replyTo` names: the replied message's thread, else
  // that message.
  std::optional<std::string> threadOfReply(Swarm& s, const std::string& conversation, const json::object& command) {
    const json::value* replyTo = command.if_contains("replyTo");
    if (!replyTo || !replyTo->is_string()) return std::nullopt;
    for (const auto& m : s.messages[conversation]) {
      if (m.at("id") != *replyTo) continue;
      if (const json::value* t = m.as_object().if_contains("thread"); t && t->is_string()) return std::string(t->get_string());
    }
    return std::string(replyTo->get_string());
  }

  // Pages of a thread, newest first: the root and its replies before the
  // `before` sequence, `threadPageSize` at a time.
  ServiceReply threadPage(const json::array& messages, const std::map<std::string, std::string>& query) {
    const std::string& root = query.at("thread");
    int64_t before = INT64_MAX;
    if (auto b = query.find("before"); b != query.end()) {
      try {
        before = std::stoll(b->second);
      } catch (...) {
        return ServiceReply::error(400, "VALIDATION_ERROR", "before: Invalid");
      }
    }
    std::vector<json::object> inThread;
    for (const auto& v : messages) {
      const json::object& m = v.as_object();
      const json::value* t = m.if_contains("thread");
      bool member = m.at("id").as_string() == root || (t && t->is_string() && t->get_string() == root);
      if (member && m.at("sequence").as_int64() < before) inThread.push_back(m);
    }
    size_t from = inThread.size() > threadPageSize ? inThread.size() - threadPageSize : 0;
    json::array page;
    for (size_t i = from; i < inThread.size(); ++i) page.push_back(inThread[i]);
    json::value next = nullptr;
    if (from > 0) next = json::object{{"sequence", inThread[from].at("sequence")}, {"id", inThread[from].at("id")}};
    json::object out = threadsOf(page);
    out["messages"] = std::move(page);
    out["next"] = std::move(next);
    return ServiceReply::data(std::move(out));
  }

  std::optional<ServiceReply> route(const ReceivedRequest& r) {
    const std::string prefix = "/api/super-tabs";
    if (r.path.rfind(prefix, 0) != 0) return std::nullopt;
    std::lock_guard lock(mutex);
    if (auto it = failures.find(r.path); it != failures.end() && !it->second.empty()) {
      ServiceReply reply = it->second.front();
      it->second.pop_front();
      return reply;
    }
    std::vector<std::string> seg = segmentsOf(r.path);  // api, super-tabs, ...
    if (seg.size() == 3 && seg[2] == "list" && r.method == "GET") {
      json::array tabs;
      for (const auto& [id, s] : swarms) tabs.push_back(json::object{{"id", id}, {"name", s.head.at("name")}});
      return ServiceReply::data(json::object{{"tabs", tabs}, {"next", nullptr}});
    }
    if (seg.size() < 4) return ServiceReply::error(404, "NOT_FOUND", "No such Swarm path.");
    auto found = swarms.find(seg[2]);
    if (found == swarms.end()) return ServiceReply::error(404, "NOT_FOUND", "This Swarm does not exist.");
    Swarm& s = found->second;
    const std::string& what = seg[3];
    auto query = queryOf(r.query);
    if (r.method == "GET" && what == "parts" && seg.size() == 4) return ServiceReply::data(firstLoad(s));
    if (r.method == "GET" && what == "changes" && seg.size() == 4) {
      auto cursor = query.find("cursor");
      if (cursor == query.end()) return ServiceReply::error(400, "VALIDATION_ERROR", "cursor: Required");
      int64_t since = 0;
      try {
        since = std::stoll(cursor->second);
      } catch (...) {
        return ServiceReply::error(400, "VALIDATION_ERROR", "cursor: Invalid");
      }
      return ServiceReply::data(changes(s, since));
    }
    if (r.method == "GET" && what == "groups" && seg.size() == 5) {
      auto groups = s.kinds.find("groups");
      if (groups == s.kinds.end() || !groups->second.count(seg[4])) {
        return ServiceReply::error(404, "NOT_FOUND", "No such conversation.");
      }
      const Part& part = groups->second.at(seg[4]);
      json::object data = part.data;
      if (part.dormant) data["dormant"] = true;
      json::object env{{"key", seg[4]}, {"version", part.version}, {"data", data}, {"changedAt", part.tick}};
      return ServiceReply::data(json::object{{"group", env}});
    }
    if (what == "conversations" && seg.size() >= 6) {
      const std::string& conversation = seg[4];
      if (!s.kinds["groups"].count(conversation)) return ServiceReply::error(404, "NOT_FOUND", "No such conversation.");
      if (r.method == "GET" && seg[5] == "messages" && seg.size() == 6 && query.count("thread")) {
        return threadPage(s.messages[conversation], query);
      }
      if (r.method == "GET" && seg[5] == "messages" && seg.size() == 6 && query.count("messageId")) {
        json::array listed;
        for (const auto& m : s.messages[conversation]) {
          if (m.at("id").as_string() == query.at("messageId")) listed.push_back(m);
        }
        return ServiceReply::data(json::object{{"messages", std::move(listed)}, {"next", nullptr}});
      }
      if (r.method == "GET" && seg[5] == "messages" && seg.size() == 6) {
        json::array listed;
        auto after = query.find("after");
        int64_t since = 0;
        if (after != query.end()) {
          try {
            since = std::stoll(after->second);
          } catch (...) {
            return ServiceReply::error(400, "VALIDATION_ERROR", "after: Invalid");
          }
        }
        for (const auto& m : s.messages[conversation]) {
          if (m.at("sequence").as_int64() > since) listed.push_back(m);
        }
        json::object page = threadsOf(listed);
        page["messages"] = std::move(listed);
        page["next"] = nullptr;
        return ServiceReply::data(std::move(page));
      }
      if (r.method == "POST" && seg[5] == "read" && seg.size() == 6) {
        json::value body = r.json();
        const json::value* sequence = body.is_object() ? body.as_object().if_contains("sequence") : nullptr;
        if (!sequence || !sequence->is_number()) return ServiceReply::error(400, "VALIDATION_ERROR", "sequence: Required");
        int64_t mark = sequence->to_number<int64_t>();
        if (mark > s.readMarks[conversation]) {
          s.readMarks[conversation] = mark;
          touch(s);
        }
        return ServiceReply::data(nullptr);
      }
    }
    if (r.method == "POST" && what == "commands" && seg.size() == 4) {
      json::value body = r.json();
      const json::object* o = body.if_object();
      const json::value* op = o ? o->if_contains("operationId") : nullptr;
      const json::value* command = o ? o->if_contains("command") : nullptr;
      if (!op || !op->is_string() || !command || !command->is_object()) {
        return ServiceReply::error(400, "VALIDATION_ERROR", "command: Required");
      }
      std::string opId(op->get_string());
      if (!isOperationId(opId)) return ServiceReply::error(400, "VALIDATION_ERROR", "operationId: Invalid");
      if (auto done = s.commands.find(opId); done != s.commands.end()) return ServiceReply::data(done->second);
      const json::object& c = command->get_object();
      std::string type = c.contains("type") && c.at("type").is_string() ? std::string(c.at("type").get_string()) : "";
      json::object result;
      if (type == "message.send") {
        std::string conversation = c.contains("conversationId") ? std::string(c.at("conversationId").as_string()) : "";
        if (!s.kinds["groups"].count(conversation)) return ServiceReply::error(404, "NOT_FOUND", "No such conversation.");
        std::string text = c.contains("text") && c.at("text").is_string() ? std::string(c.at("text").get_string()) : "";
        result["messageId"] = appendMessage(s, conversation, text, kSwarmPerson, threadOfReply(s, conversation, c),
                                            derivedMessageId(s.id, kSwarmPerson, opId));
        result["conversationId"] = conversation;
      } else if (type == "member.timeZone") {
        const json::value* zone = c.if_contains("timeZone");
        if (!zone || !zone->is_string()) return ServiceReply::error(400, "VALIDATION_ERROR", "command.timeZone: Required");
        auto& members = s.kinds["members"];
        if (auto me = members.find(kSwarmPerson); me != members.end()) {
          json::object data = me->second.data;
          data["timeZone"] = *zone;
          putPart(s, "members", kSwarmPerson, std::move(data));
        }
      } else {
        return ServiceReply::error(400, "VALIDATION_ERROR", "command.type: Invalid discriminator value");
      }
      json::value answer = json::object{{"result", result}};
      s.commands[opId] = answer;
      return ServiceReply::data(answer);
    }
    return ServiceReply::error(404, "NOT_FOUND", "No such Swarm path.");
  }
};

FakeSwarmService::FakeSwarmService(FakeService& service) : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  service.addRoutes([weak](const ReceivedRequest& r) -> std::optional<ServiceReply> {
    auto state = weak.lock();
    if (!state) return std::nullopt;
    return state->route(r);
  });
}

FakeSwarmService::~FakeSwarmService() = default;

void FakeSwarmService::addSwarm(const std::string& tabId, const std::string& name, const std::string& ownerId) {
  std::lock_guard lock(state_->mutex);
  Swarm& s = state_->swarms[tabId];
  s.id = tabId;
  s.head = json::object{{"id", tabId}, {"name", name}, {"ownerId", ownerId}, {"version", 1},
                        {"invitations", json::array()}};
  state_->touch(s);
  s.headTick = s.counter;
  state_->putPart(s, "members", ownerId,
                  json::object{{"id", ownerId}, {"email", ownerId + "@example.invalid"}, {"role", "owner"}});
}

void FakeSwarmService::addMember(const std::string& tabId, const json::object& person) {
  std::lock_guard lock(state_->mutex);
  state_->putPart(state_->swarm(tabId), "members", std::string(person.at("id").as_string()), person);
}

void FakeSwarmService::addConversation(const std::string& tabId, const std::string& id, const std::string& title) {
  std::lock_guard lock(state_->mutex);
  state_->putPart(state_->swarm(tabId), "groups", id,
                  json::object{{"id", id}, {"title", title}, {"agentIds", json::array()}, {"brief", ""},
                               {"lastMessageSequence", 0}});
}

std::string FakeSwarmService::addMessage(const std::string& tabId, const std::string& conversationId,
                                         const std::string& text, const std::string& authorId,
                                         std::optional<std::string> thread) {
  std::lock_guard lock(state_->mutex);
  return state_->appendMessage(state_->swarm(tabId), conversationId, text, authorId, thread);
}

void FakeSwarmService::setDormant(const std::string& tabId, const std::string& conversationId) {
  std::lock_guard lock(state_->mutex);
  Swarm& s = state_->swarm(tabId);
  state_->touch(s);
  Part& part = s.kinds["groups"].at(conversationId);
  ++part.version;
  part.tick = s.counter;
  part.dormant = true;
}

json::array FakeSwarmService::messages(const std::string& tabId, const std::string& conversationId) const {
  std::lock_guard lock(state_->mutex);
  const Swarm& s = state_->swarms.at(tabId);
  auto it = s.messages.find(conversationId);
  return it == s.messages.end() ? json::array() : it->second;
}

json::object FakeSwarmService::conversation(const std::string& tabId, const std::string& conversationId) const {
  std::lock_guard lock(state_->mutex);
  return state_->swarms.at(tabId).kinds.at("groups").at(conversationId).data;
}

json::object FakeSwarmService::member(const std::string& tabId, const std::string& personId) const {
  std::lock_guard lock(state_->mutex);
  return state_->swarms.at(tabId).kinds.at("members").at(personId).data;
}

int64_t FakeSwarmService::readMark(const std::string& tabId, const std::string& conversationId) const {
  std::lock_guard lock(state_->mutex);
  const Swarm& s = state_->swarms.at(tabId);
  auto it = s.readMarks.find(conversationId);
  return it == s.readMarks.end() ? 0 : it->second;
}

void FakeSwarmService::setThreadPageSize(size_t size) {
  std::lock_guard lock(state_->mutex);
  state_->threadPageSize = size;
}

size_t FakeSwarmService::commandsApplied(const std::string& tabId) const {
  std::lock_guard lock(state_->mutex);
  return state_->swarms.at(tabId).commands.size();
}

void FakeSwarmService::failNext(const std::string& path, ServiceReply reply) {
  std::lock_guard lock(state_->mutex);
  state_->failures[path].push_back(std::move(reply));
}

}  // namespace corvane::fake
