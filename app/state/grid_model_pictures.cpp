#include "app/state/grid_model_pictures.h"

#include <algorithm>

namespace corvane {

namespace json = boost::json;

GridModels GridModels::fromReply(const json::object& reply) {
  GridModels out;
  auto array = [&](const char* key) {
    const json::value* v = reply.if_contains(key);
    return v && v->is_array() ? v->get_array() : json::array{};
  };
  if (const json::value* name = reply.if_contains("gridName"); name && name->is_string()) {
    out.gridName = std::string(name->get_string());
  }
  out.models = array("models");
  out.grids = array("grids");
  if (const json::value* engines = reply.if_contains("localModelEngines"); engines && engines->is_array()) {
    std::vector<std::string> ids;
    for (const json::value& e : engines->get_array()) {
      if (e.is_string()) ids.emplace_back(e.get_string());
    }
    out.localModelEngines = std::move(ids);
  }
  const json::value* launch = reply.if_contains("supportsModelLaunch");
  out.supportsModelLaunch = launch && *launch == json::value(true);
  if (const json::value* cli = reply.if_contains("gridCli"); cli && cli->is_string()) {
    std::string kind(cli->get_string());
    if (kind == "managed" || kind == "path" || kind == "missing") out.gridCli = kind;
  }
  out.ok = !reply.contains("error");
  return out;
}

bool GridModels::canRunLocally(const std::string& engine) const {
  return localModelEngines &&
         std::find(localModelEngines->begin(), localModelEngines->end(), engine) != localModelEngines->end();
}

bool GridModels::waking() const {
  return std::any_of(grids.begin(), grids.end(), [](const json::value& section) {
    const json::object* o = section.if_object();
    const json::value* state = o ? o->if_contains("state") : nullptr;
    return state && state->is_string() && state->get_string() == "waking";
  });
}

const GridModels* GridPictures::operator[](const std::string& machineId) const {
  auto it = models_.find(machineId);
  return it == models_.end() ? nullptr : &it->second;
}

int64_t GridPictures::epochOf(const std::string& machineId) const {
  auto it = adoptions_.find(machineId);
  return clears_ * (int64_t{1} << 32) + (it == adoptions_.end() ? 0 : it->second);
}

bool GridPictures::adopt(const std::string& machineId, GridModels reading, std::optional<int64_t> ifEpoch) {
  if (ifEpoch && *ifEpoch != epochOf(machineId)) return false;
  models_[machineId] = std::move(reading);
  ++adoptions_[machineId];
  notifyListeners();
  return true;
}

void GridPictures::clear() {
  ++clears_;
  adoptions_.clear();
  if (models_.empty()) return;
  models_.clear();
  notifyListeners();
}

Future<json::object> GridModelReads::ask(std::string machineId, std::string type, json::object payload,
                                         Duration timeout) {
  auto opening = guard(machines_.openConn(machineId));
  std::shared_ptr<MachineConn> conn = co_await opening;
  auto asking = guard(conn->request(type, std::move(payload), timeout));
  json::object reply = co_await asking;
  co_return reply;
}

Future<GridModels> GridModelReads::askGridModels(std::string machineId, json::object payload) {
  try {
    auto asking = guard(ask(std::move(machineId), "grid_models_list", std::move(payload), seconds(12)));
    json::object reply = co_await asking;
    co_return GridModels::fromReply(reply);
  } catch (...) {
    co_return GridModels{};
  }
}

Future<GridModels> GridModelReads::gridModels(std::string machineId, bool userAction) {
  json::object payload{{"rowState", true}};
  if (userAction) payload["userAction"] = true;
  return askGridModels(std::move(machineId), std::move(payload));
}

Future<GridModels> GridModelReads::refreshGridModels(std::string machineId, bool userAction) {
  if (auto it = reads_.find(machineId); it != reads_.end()) return it->second;
  const int64_t epoch = pictures_.epochOf(machineId);
  auto run = [](GridModelReads* self, std::string id, bool user, int64_t kept) -> Future<GridModels> {
    auto reading = self->guard(self->gridModels(id, user));
    GridModels fresh = co_await reading;
    if (fresh.ok) self->pictures_.adopt(id, fresh, kept);
    co_return fresh;
  }(this, machineId, userAction, epoch);
  if (run.isComplete()) return run;
  reads_[machineId] = run;
  const void* mine = run.state().get();
  run.onComplete(guard([this, machineId, mine] {
    auto it = reads_.find(machineId);
    if (it != reads_.end() && it->second.state().get() == mine) reads_.erase(it);
  }));
  return run;
}

Future<GridModels> GridModelReads::wakeGridModels(std::string machineId, std::string modelId) {
  const int64_t epoch = pictures_.epochOf(machineId);
  json::object payload{{"rowState", true}, {"wake", json::array{json::value(modelId)}}};
  auto asking = guard(askGridModels(machineId, std::move(payload)));
  GridModels fresh = co_await asking;
  if (fresh.ok && pictures_.adopt(machineId, fresh, epoch) && followWake) followWake(machineId);
  co_return fresh;
}

Future<GridModels> GridModelReads::readGridPicture(std::string machineId) {
  auto refreshing = guard(refreshGridModels(machineId));
  GridModels fresh = co_await refreshing;
  if (const GridModels* adopted = pictures_[machineId]) co_return *adopted;
  co_return fresh;
}

Future<json::object> GridModelReads::localModels(std::string machineId, bool refresh, bool setup) {
  json::object payload{{"refresh", refresh}};
  if (setup) payload["setup"] = true;
  return ask(std::move(machineId), "grid_fleet_models_list", std::move(payload), seconds(setup ? 300 : 90));
}

Future<json::object> GridModelReads::controlLocalModel(std::string machineId, std::string modelId, bool start,
                                                       std::optional<std::string> grid) {
  json::object payload{{"modelId", modelId}};
  if (grid) payload["grid"] = *grid;
  return ask(std::move(machineId), start ? "grid_fleet_model_start" : "grid_fleet_model_stop", std::move(payload),
             seconds(12));
}

Future<json::object> GridModelReads::downloadLocalModel(std::string machineId, std::string modelId) {
  return ask(std::move(machineId), "grid_fleet_model_download", json::object{{"modelId", modelId}}, seconds(12));
}

Future<json::object> GridModelReads::swarmGridSync(std::string machineId, json::value grid, json::array members) {
  json::object payload{{"grid", std::move(grid)}, {"members", std::move(members)}};
  return ask(std::move(machineId), "grid_swarm_sync", std::move(payload), seconds(300));
}

Future<json::object> GridModelReads::swarmOffers(std::string machineId, json::value grid) {
  return ask(std::move(machineId), "grid_swarm_offers", json::object{{"grid", std::move(grid)}}, seconds(10));
}

Future<json::object> GridModelReads::swarmApiShares(std::string machineId, json::value grid) {
  return ask(std::move(machineId), "grid_swarm_api_shares", json::object{{"grid", std::move(grid)}}, seconds(10));
}

Future<json::object> GridModelReads::swarmOffer(std::string machineId, json::value grid, json::value model,
                                                json::value sharedGrid, bool start) {
  json::object payload{{"grid", std::move(grid)},
                       {"sharedGrid", std::move(sharedGrid)},
                       {"model", std::move(model)},
                       {"action", start ? "start" : "stop"}};
  return ask(std::move(machineId), "grid_swarm_offer", std::move(payload), seconds(10));
}

Future<json::object> GridModelReads::swarmApiShare(std::string machineId, std::string connectionId, json::value grid,
                                                   json::value model, bool start) {
  json::object payload{{"grid", std::move(grid)},
                       {"connectionId", std::move(connectionId)},
                       {"model", std::move(model)},
                       {"action", start ? "start" : "stop"}};
  return ask(std::move(machineId), "grid_swarm_api_share", std::move(payload), seconds(120));
}

}  // namespace corvane
