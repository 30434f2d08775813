// A started controller over a scripted Swarm for the thread and buddy
// tests: person "p1" (the account) and "p2", conversations "lead" and
// "c1", with head data, agents, machines and extra groups as a test needs.
#pragma once

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane::super_tab_testing {

inline const std::string kThreadTab = "/api/super-tabs/t1";
inline const std::string kThreadPage = "/api/super-tabs/t1/conversations/c1/messages";

inline boost::json::object threadMessage(const std::string& id, int64_t sequence,
                                         std::optional<std::string> thread = std::nullopt,
                                         const std::string& conversation = "c1") {
  boost::json::object m{{"id", id},
                        {"conversationId", conversation},
                        {"text", "text " + id},
                        {"sequence", sequence},
                        {"author", {{"kind", "person"}, {"id", "p2"}}},
                        {"source", {{"kind", "composer"}}}};
  if (thread) m["thread"] = *thread;
  return m;
}

// A message page; `next` names the cursor's sequence ("r<seq>" its id).
inline boost::json::object threadPage(std::vector<boost::json::object> messages,
                                      std::optional<int64_t> next = std::nullopt) {
  boost::json::array list;
  for (auto& m : messages) list.push_back(std::move(m));
  boost::json::value cursor = next ? boost::json::value(boost::json::object{{"sequence", *next}, {"id", "r" + std::to_string(*next)}})
                                   : boost::json::value(nullptr);
  return {{"messages", std::move(list)}, {"next", std::move(cursor)}};
}

// An agent row on machine "mc1" with engine "claude"; `extra` keys replace.
inline boost::json::object agentRow(const std::string& id, boost::json::object extra = {}) {
  boost::json::object a{{"id", id},           {"name", "Helper"},        {"machineId", "mc1"},
                        {"corvaneId", "x-" + id}, {"contributorId", "p2"}, {"configuration", {{"engine", "claude"}}}};
  for (const auto& e : extra) a[e.key()] = e.value();
  return a;
}

struct SwarmSetup {
  boost::json::object head;
  std::vector<boost::json::object> agents;
  std::vector<boost::json::object> machines;
  std::vector<boost::json::object> groups;  // extra group envelopes
  boost::json::object localDoc;
};

class ThreadFixture : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::unique_ptr<SuperTabController> controller;
  std::vector<std::string> saved;
  SuperTabFileUploader uploader;

  void start(SwarmSetup setup = {}) {
    boost::json::object parts =
        partsDocument("t1", {"lead", "c1"}, "c0", 10, {{"p1", "collaborator"}, {"p2", "collaborator"}});
    auto& head = parts["head"].as_object()["data"].as_object();
    for (const auto& e : setup.head) head[e.key()] = e.value();
    auto envelopes = [](const std::vector<boost::json::object>& rows, const char* key) {
      boost::json::array out;
      for (const auto& row : rows) {
        out.push_back(boost::json::object{{"key", row.at(key)}, {"version", 1}, {"data", row}});
      }
      return out;
    };
    if (!setup.agents.empty()) parts["agents"] = envelopes(setup.agents, "id");
    if (!setup.machines.empty()) parts["machines"] = envelopes(setup.machines, "machineId");
    for (auto& g : setup.groups) parts["groups"].as_array().push_back(std::move(g));
    swarm.answer(kThreadTab + "/parts", parts);
    swarm.answer(kThreadTab + "/changes", boost::json::object{{"cursor", "c1"}});
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    hooks.fileUploader = uploader;
    hooks.writeLocalState = [this](std::string text) {
      saved.push_back(std::move(text));
      return readyVoid();
    };
    controller = std::make_unique<SuperTabController>("t1", "p1", setup.localDoc, std::move(hooks), loop);
    controller->start();
    loop.runUntilIdle();
    ASSERT_TRUE(controller->snapshot());
  }

  void selectC1() {
    auto selecting = controller->messages().select("c1");
    loop.runUntilIdle();
    ASSERT_TRUE(selecting.isComplete() && selecting.value());
  }

  // Paths asked under the Swarm path, in order, without it.
  std::vector<std::string> asked(const std::string& under) const {
    std::vector<std::string> out;
    for (const auto& c : swarm.calls) {
      if (c.path.rfind(under, 0) == 0) out.push_back(c.path.substr(under.size()));
    }
    return out;
  }
  std::vector<boost::json::object> commands() const {
    std::vector<boost::json::object> out;
    for (const auto& c : swarm.calls) {
      if (c.path == kThreadTab + "/commands" && c.body) out.push_back(*c.body);
    }
    return out;
  }
};

}  // namespace corvane::super_tab_testing
