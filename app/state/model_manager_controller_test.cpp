#include "app/state/model_manager_controller.h"

#include <gtest/gtest.h>

#include "app/platform/environment.h"
#include "app/platform/file_system.h"
#include "app/state/agents_services.h"
#include "app/state/machines_test_support.h"
#include "app/state/workspace_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {
namespace {

using namespace machines_test;
using namespace std::chrono_literals;

json::object modelEntry(const std::string& id, const std::string& state, json::object extra = {}) {
  json::object o{{"id", id}, {"name", id}, {"state", state}};
  for (auto& [k, v] : extra) o[k] = v;
  return o;
}

json::object inventoryReply(json::array models, json::object extra = {}) {
  json::object o{{"models", std::move(models)}, {"supportsDownload", true}};
  for (auto& [k, v] : extra) o[k] = v;
  return o;
}

json::object operationJson(const std::string& id, const std::string& model, const std::string& phase) {
  return json::object{{"id", id}, {"modelId", model}, {"action", "start"}, {"stage", "starting"}, {"phase", phase}};
}

class ModelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.withAgents = true;
    f.service->list({listedMachine("m-local", "online", "0123456789abcdef")});
    f.started();
    f.pool->replies["grid_models_list"] = json::object{{"gridName", "home"}, {"models", json::array{}}};
    f.connectAll();
    manager = &agentsServicesOf(*f.app)->modelManager();
  }
  void TearDown() override {
    for (int i = 0; i < 4; ++i) {
      conn().timeOutHeld();
      f.loop.runUntilIdle();
    }
  }
  FakeMachineConn& conn() { return *f.pool->conn("m-local"); }
  int sent(const std::string& type) const {
    int n = 0;
    for (const SentRequest& r : f.pool->conn("m-local")->requests) n += r.type == type ? 1 : 0;
    return n;
  }
  const SentRequest& last(const std::string& type) const {
    const auto& all = f.pool->conn("m-local")->requests;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->type == type) return *it;
    }
    throw std::runtime_error("nothing sent: " + type);
  }
  void answer(const std::string& type, json::object reply) {
    ASSERT_TRUE(conn().answer(type, std::move(reply))) << type;
    f.loop.runUntilIdle();
  }
  void refuse(const std::string& type, const std::string& code, std::optional<std::string> detail = std::nullopt) {
    ASSERT_TRUE(conn().refuse(type, std::make_exception_ptr(WsRequestFailure(type, code, detail, {})))) << type;
    f.loop.runUntilIdle();
  }
  // Started, with one model that can start and one running.
  void loadedWithModels() {
    manager->start();
    f.loop.runUntilIdle();
    answer("grid_fleet_models_list",
           inventoryReply({modelEntry("q1", "downloaded", {{"canStart", true}}),
                           modelEntry("q2", "running", {{"canStop", true}, {"servedOn", json::array{json::object{{"grid", "home"}}}}})}));
    ASSERT_TRUE(manager->ready);
  }

  MachinesFixture f;
  ModelManagerController* manager = nullptr;
};

TEST_F(ModelManagerTest, FirstReadJoinsCallersAndTakesTheInventory) {
  manager->start();
  f.loop.runUntilIdle();
  EXPECT_EQ(sent("grid_fleet_models_list"), 1);
  EXPECT_EQ(last("grid_fleet_models_list").payload.at("refresh"), false);
  EXPECT_FALSE(last("grid_fleet_models_list").payload.contains("setup"));
  EXPECT_EQ(last("grid_fleet_models_list").timeout, 90s);
  EXPECT_TRUE(manager->refreshing);
  Future<void> again = manager->refresh();
  Future<void> forced = manager->refresh(true);  // joins the unforced run
  f.loop.runUntilIdle();
  EXPECT_EQ(sent("grid_fleet_models_list"), 1);
  answer("grid_fleet_models_list",
         inventoryReply({modelEntry("q1", "downloaded"), modelEntry("", "running"), 3},
                        {{"memoryBytes", 0}, {"fitBytes", 8e9}, {"gpuMemoryBytes", -1}, {"fitMemory", "vram"},
                         {"freeDiskBytes", 0}, {"busy", "yes"}}));
  EXPECT_TRUE(again.isComplete());
  EXPECT_TRUE(forced.isComplete());
  EXPECT_TRUE(manager->loaded);
  EXPECT_TRUE(manager->ready);
  EXPECT_FALSE(manager->refreshing);
  ASSERT_EQ(manager->models.size(), 1u);  // models without an id are dropped
  EXPECT_EQ(manager->memoryBytes, std::nullopt);
  EXPECT_EQ(manager->freeDiskBytes, 0.0);
  EXPECT_FALSE(manager->inventoryBusy);
  EXPECT_EQ(manager->headingMemory(), std::make_optional(std::pair<double, std::string>(8e9, "VRAM for models")));
  ASSERT_TRUE(manager->grid);
  EXPECT_EQ(manager->grid->gridName, "home");
}

TEST_F(ModelManagerTest, InventoryFailuresKeepTheLastGoodState) {
  loadedWithModels();
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no list", [&] { answer("grid_fleet_models_list", json::object{}); }, "Models are unavailable. Try again."},
      {"no list, a notice", [&] { answer("grid_fleet_models_list", json::object{{"notice", "Grid asleep"}}); },
       "Grid asleep"},
      {"a notice that is not a text", [&] { answer("grid_fleet_models_list", inventoryReply({}, {{"notice", 3}})); },
       "Models are unavailable. Try again."},
      {"a model field of another type",
       [&] { answer("grid_fleet_models_list", inventoryReply({json::object{{"id", "x"}, {"quant", 4}}})); },
       "Models are unavailable. Try again."},
      {"a refusal", [&] { refuse("grid_fleet_models_list", "BUSY"); }, "Models are unavailable. Try again."},
  };
  for (const Case& c : cases) {
    manager->refresh(true).ignore();
    f.loop.runUntilIdle();
    c.fail();
    EXPECT_FALSE(manager->ready) << c.name;
    EXPECT_EQ(manager->message, c.message) << c.name;
    EXPECT_EQ(manager->models.size(), 2u) << c.name;
  }
}

TEST_F(ModelManagerTest, AGuestRefusalStopsPollingUntilAForcedRefresh) {
  loadedWithModels();
  manager->setPanelVisible(true);
  f.loop.advance(4s);
  refuse("grid_fleet_models_list", "GUEST_NOT_ALLOWED");
  EXPECT_TRUE(manager->guestRefused);
  EXPECT_EQ(manager->message, "Models are not available on a computer shared with you.");
  const int before = sent("grid_fleet_models_list");
  f.loop.advance(60s);
  manager->refresh().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(sent("grid_fleet_models_list"), before);
  manager->refresh(true).ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(sent("grid_fleet_models_list"), before + 1);
}

TEST_F(ModelManagerTest, PollingFollowsThePanelAndTheAge) {
  loadedWithModels();
  const int first = sent("grid_fleet_models_list");
  f.loop.advance(60s);  // hidden, fresh: no read
  EXPECT_EQ(sent("grid_fleet_models_list"), first);
  f.loop.advance(4s);  // older than a minute
  EXPECT_EQ(sent("grid_fleet_models_list"), first + 1);
  answer("grid_fleet_models_list", inventoryReply({}));
  manager->setPanelVisible(true);
  f.loop.advance(4s);
  EXPECT_EQ(sent("grid_fleet_models_list"), first + 2);
}

TEST_F(ModelManagerTest, ARequestWithoutAnswerIsNotResentAndTheInventoryIsReadAfter) {
  loadedWithModels();
  manager->refresh(true).ignore();  // in flight when the start is clicked
  f.loop.runUntilIdle();
  const int reads = sent("grid_fleet_models_list");
  // A running refresh: the manager is ready only after it; read it first.
  answer("grid_fleet_models_list", inventoryReply({modelEntry("q1", "downloaded", {{"canStart", true}})}));
  manager->refresh(true).ignore();
  f.loop.runUntilIdle();
  auto starting = manager->control(manager->models[0], "start");
  EXPECT_EQ(manager->pendingModelId, "q1");
  EXPECT_FALSE(manager->ready);
  // The read asked before the click is dropped even when it answers later.
  answer("grid_fleet_models_list", inventoryReply({}));
  EXPECT_EQ(manager->models.size(), 1u);
  f.loop.advance(12s);  // the start gets no answer
  EXPECT_EQ(manager->message, "Checking the model operation. Your click will not be repeated.");
  EXPECT_EQ(sent("grid_fleet_model_start"), 1);
  EXPECT_EQ(sent("grid_fleet_models_list"), reads + 2);  // then the inventory is read again
  EXPECT_EQ(manager->pendingModelId, std::nullopt);
  // A poll read ran meanwhile: the read after the click waits for it.
  answer("grid_fleet_models_list", inventoryReply({}));
  EXPECT_FALSE(starting.isComplete());
  answer("grid_fleet_models_list", inventoryReply({}));
  ASSERT_TRUE(starting.isComplete());
  EXPECT_EQ(starting.value(), std::nullopt);
  EXPECT_EQ(sent("grid_fleet_model_start"), 1);
}

TEST_F(ModelManagerTest, ControlsAndTheirLocalRefusals) {
  loadedWithModels();
  const LocalModel q1 = manager->models[0];
  const LocalModel q2 = manager->models[1];
  // Refused here, nothing sent.
  manager->control(q2, "download").ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(sent("grid_fleet_model_download"), 0);  // already downloaded
  manager->control(q1, "stop", "lab").ignore();  // not served there
  manager->control(q1, "delete").ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(sent("grid_fleet_model_stop"), 0);
  EXPECT_EQ(manager->pendingModelId, std::nullopt);

  // Served on "home", whatever canStop says.
  auto stopping = manager->control(q2, "stop", "home");
  f.loop.runUntilIdle();
  EXPECT_EQ(last("grid_fleet_model_stop").payload.at("grid"), "home");
  manager->control(q1, "start").ignore();  // one at a time
  f.loop.runUntilIdle();
  EXPECT_EQ(sent("grid_fleet_model_start"), 0);
  refuse("grid_fleet_model_stop", "MODEL_BUSY", "The model is busy.");
  answer("grid_fleet_models_list",
         inventoryReply({modelEntry("q1", "downloaded", {{"canStart", true}}), modelEntry("q2", "running")}));
  ASSERT_TRUE(stopping.isComplete());
  EXPECT_EQ(stopping.value(), "The model is busy.");

  // The returned operation stands for the model until the inventory carries it.
  auto starting = manager->control(manager->models[0], "start");
  f.loop.runUntilIdle();
  answer("grid_fleet_model_start", json::object{{"operation", operationJson("op1", "q1", "running")}});
  EXPECT_TRUE(manager->inventoryBusy);
  EXPECT_TRUE(manager->busy());
  answer("grid_fleet_models_list",
         inventoryReply({modelEntry("q1", "downloaded", {{"operation", operationJson("op0", "q1", "done")}})},
                        {{"busy", true}}));
  EXPECT_TRUE(starting.isComplete());
  EXPECT_EQ(manager->operationFor(manager->models[0])->id, "op1");
  manager->refresh(true).ignore();
  f.loop.runUntilIdle();
  answer("grid_fleet_models_list",
         inventoryReply({modelEntry("q1", "running", {{"operation", operationJson("op1", "q1", "done")}})},
                        {{"busy", true}}));
  EXPECT_EQ(manager->operation, std::nullopt);
  ASSERT_NE(manager->readyModel(), nullptr);
  EXPECT_EQ(manager->readyModel()->id, "q1");
}

TEST_F(ModelManagerTest, OnlyAnAppChangeTheManagerShowsReachesItsListeners) {
  loadedWithModels();
  int heard = 0;
  ListenerId id = manager->addListener([&] { ++heard; });
  f.app->notifyListeners();
  EXPECT_EQ(heard, 0) << "nothing of the machine changed";
  f.pool->status("m-local", ConnectionStatus::disconnected);
  f.loop.runUntilIdle();
  EXPECT_GT(heard, 0);
  EXPECT_FALSE(manager->ready);
  manager->removeListener(id);
}

TEST_F(ModelManagerTest, ANewMachineStateEmptiesTheInventory) {
  loadedWithModels();
  conn().closed = true;
  f.pool->status("m-local", ConnectionStatus::disconnected);
  f.loop.runUntilIdle();
  EXPECT_FALSE(manager->ready);
  EXPECT_EQ(manager->models.size(), 2u);  // the same machine state keeps its models
  f.service->list({});
  f.machines->refreshMachines().ignore();
  f.loop.runUntilIdle();
  EXPECT_TRUE(manager->models.empty());
  EXPECT_FALSE(manager->loaded);
  manager->refresh().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(manager->message, "Connect this computer to see its models.");
}

TEST_F(ModelManagerTest, OpenMakesTheAgentOnceAndShowsItInItsTab) {
  loadedWithModels();
  f.pool->replies["wyl_list"] = json::object{
      {"wyl", json::array{json::object{
                  {"id", kModelManagerWyl}, {"name", "Meshline"}, {"engine", "codex"}, {"installed", true}}}}};
  TempDir home;
  FakeEnvironment environment{{{"HOME", home.path()}}};
  f.agents->localPreparation.environment = &environment;
  auto opening = manager->open();
  auto second = manager->open();
  f.loop.runUntilIdle();
  EXPECT_TRUE(manager->opening);
  ASSERT_EQ(sent("agent_create"), 1);
  const json::object& create = last("agent_create").payload;
  EXPECT_EQ(create.at("engine"), "codex");
  EXPECT_EQ(create.at("wyl"), kModelManagerWyl);
  EXPECT_EQ(create.at("name"), "Model Manager");
  answer("agent_create", json::object{{"agent", json::object{{"id", "mm"}}}});
  f.loop.runUntilIdle();
  for (int i = 0; i < 3 && !opening.isComplete(); ++i) {
    conn().timeOutHeld();
    f.loop.runUntilIdle();
  }
  ASSERT_TRUE(opening.isComplete());
  EXPECT_TRUE(second.isComplete());
  EXPECT_FALSE(manager->opening);
  EXPECT_EQ(sent("agent_create"), 1);
  // Made, but not listed yet.
  EXPECT_EQ(manager->message, "Model Manager is still starting. Try again in a moment.");

  Agent listed = Agent::fromJson(json::object{{"id", "mm"},
                                              {"sessionId", "s-mm"},
                                              {"name", "Model Manager"},
                                              {"engine", "codex"},
                                              {"status", "active"},
                                              {"wyl", kModelManagerWyl},
                                              {"terminal", json::object{{"available", true}}}});
  f.state("m-local").setAgents({listed});
  WorkspaceState& w = dynamic_cast<WorkspaceState&>(f.app->workspaceFamily());
  const std::size_t tabs = w.swarms().size();
  auto shown = manager->open();
  f.loop.runUntilIdle();
  ASSERT_TRUE(shown.isComplete());
  EXPECT_EQ(manager->message, std::nullopt);
  EXPECT_EQ(w.swarms().size(), tabs + 1);
  EXPECT_EQ(w.activeSwarm().name, "Model Manager");
  EXPECT_NE(w.paneOfAgent("m-local", "mm"), nullptr);
  // Shown already: its tab is selected again, no second tab.
  w.selectSwarm(w.swarms().front()->id);
  auto again2 = manager->open();
  f.loop.runUntilIdle();
  ASSERT_TRUE(again2.isComplete());
  EXPECT_EQ(w.swarms().size(), tabs + 1);
  EXPECT_EQ(w.activeSwarm().name, "Model Manager");
  EXPECT_EQ(sent("agent_create"), 1);
}

TEST_F(ModelManagerTest, AFailedInstallEndsTheOpenWithItsSentenceAndMakesNoAgent) {
  loadedWithModels();
  f.pool->replies["wyl_list"] = json::object{{"wyl", json::array{}}};
  auto opening = manager->open();
  f.loop.runUntilIdle();
  ASSERT_EQ(sent("wyl_install"), 1);
  EXPECT_EQ(last("wyl_install").payload.at("id"), kModelManagerWyl);
  answer("wyl_install", json::object{{"ok", false}, {"error", "CLONE_FAILED"}, {"detail", "no network"}});
  ASSERT_TRUE(opening.isComplete());
  ASSERT_TRUE(manager->message);
  EXPECT_EQ(manager->message, manager->managerError());
  EXPECT_EQ(sent("agent_create"), 0);
  EXPECT_FALSE(manager->opening);
}

TEST_F(ModelManagerTest, SettingUpTheGridReadsWithTheSetUpFlag) {
  loadedWithModels();
  manager->refresh(true).ignore();
  f.loop.runUntilIdle();
  answer("grid_fleet_models_list", inventoryReply({}, {{"gridSetupNeeded", true}, {"notice", "hidden"}}));
  EXPECT_TRUE(manager->gridSetupNeeded);
  EXPECT_EQ(manager->message, std::nullopt);
  auto settingUp = manager->setUpGrid();
  f.loop.runUntilIdle();
  EXPECT_TRUE(manager->settingUp);
  EXPECT_EQ(last("grid_fleet_models_list").payload.at("setup"), true);
  EXPECT_EQ(last("grid_fleet_models_list").payload.at("refresh"), true);
  EXPECT_EQ(last("grid_fleet_models_list").timeout, std::chrono::seconds(300));
  answer("grid_fleet_models_list",
         inventoryReply({}, {{"gridSetupNeeded", true}, {"gridSetupError", "The grid tool is missing."}}));
  ASSERT_TRUE(settingUp.isComplete());
  EXPECT_FALSE(settingUp.value());
  EXPECT_FALSE(manager->settingUp);
  EXPECT_EQ(manager->gridSetupError, "The grid tool is missing.");
  // Opening needs the grid: the set-up's sentence ends it.
  auto opening = manager->open();
  f.loop.runUntilIdle();
  answer("grid_fleet_models_list", inventoryReply({}, {{"gridSetupNeeded", true}, {"gridSetupError", ""}}));
  ASSERT_TRUE(opening.isComplete());
  EXPECT_EQ(manager->message, "Grid could not be set up on this computer. Try again.");
  EXPECT_EQ(sent("wyl_list"), 0);
}

TEST(ModelManagerViewer, OpeningThePanelFollowsTheActionMachine) {
  MachinesFixture f;
  f.viewer = true;
  f.withDaemon = false;
  f.withAgents = true;
  f.service->list({listedMachine("m1"), listedMachine("m2")});
  f.started();
  f.connectAll();
  ModelManagerController& manager = agentsServicesOf(*f.app)->modelManager();
  manager.start();
  f.loop.runUntilIdle();
  EXPECT_EQ(manager.targetMachineId(), "m1");
  f.machines->selectMachine("m2");
  f.loop.runUntilIdle();
  EXPECT_EQ(manager.targetMachineId(), "m1");  // kept until a panel opens
  manager.setPanelVisible(true);
  EXPECT_EQ(manager.targetMachineId(), "m2");
  EXPECT_EQ(manager.machine(), f.machines->stateOf("m2"));
  for (const auto& [id, conn] : f.pool->conns) conn->timeOutHeld();
  f.loop.runUntilIdle();
}

}  // namespace
}  // namespace corvane
