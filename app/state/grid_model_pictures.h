// What a machine's daemon says it can run in local model grids
// (`GridModels`), the cache of the last adopted reading per machine
// (`GridPictures`), and the reads that fill it. A reading is adopted only
// when nothing cleared the cache or adopted for that machine since it was
// asked for, so a late answer never replaces a newer one.
//
//   GridModelReads reads(machines, pictures);
//   GridModels fresh = co_await reads.refreshGridModels("m1");   // one read per machine in flight
//   const GridModels* shown = pictures["m1"];
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/state/agents_machines.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

struct GridModels {
  std::optional<std::string> gridName;
  boost::json::array models;
  boost::json::array grids;
  std::optional<std::vector<std::string>> localModelEngines;
  bool supportsModelLaunch = false;
  std::optional<std::string> gridCli;  // "managed", "path" or "missing"
  bool ok = false;                     // the reply carried no error

  // Also reads the payload of a "grid_models_changed" event.
  static GridModels fromReply(const boost::json::object& reply);
  bool canRunLocally(const std::string& engine) const;
  // A section (an entry of `grids`) is in the state "waking".
  bool waking() const;
  bool operator==(const GridModels&) const = default;
};

class GridPictures final : public ChangeNotifier {
 public:
  const GridModels* operator[](const std::string& machineId) const;
  // Moves on with every clear and every adoption for the machine.
  int64_t epochOf(const std::string& machineId) const;
  // False, storing nothing, when `ifEpoch` is given and is not the current one.
  bool adopt(const std::string& machineId, GridModels reading, std::optional<int64_t> ifEpoch = std::nullopt);
  void clear();

 private:
  std::map<std::string, GridModels> models_;
  std::map<std::string, int64_t> adoptions_;
  int64_t clears_ = 0;
};

class GridModelReads final : public Controller {
 public:
  GridModelReads(AgentsMachines& machines, GridPictures& pictures) : machines_(machines), pictures_(pictures) {}

  // Never fails: a failed read is an empty reading that is not ok.
  Future<GridModels> gridModels(std::string machineId, bool userAction = false);
  // Joins the read in flight for the machine; adopts an ok reading when the
  // epoch it was asked at still holds.
  Future<GridModels> refreshGridModels(std::string machineId, bool userAction = false);
  Future<GridModels> wakeGridModels(std::string machineId, std::string modelId);
  // The adopted reading after a refresh, else the fresh one.
  Future<GridModels> readGridPicture(std::string machineId);
  // Started after a wake was adopted (the machines state follows the wake).
  std::function<void(const std::string& machineId)> followWake;

  // These pass their failures on to the caller.
  Future<boost::json::object> localModels(std::string machineId, bool refresh, bool setup = false);
  Future<boost::json::object> controlLocalModel(std::string machineId, std::string modelId, bool start,
                                                std::optional<std::string> grid = std::nullopt);
  Future<boost::json::object> downloadLocalModel(std::string machineId, std::string modelId);
  Future<boost::json::object> swarmGridSync(std::string machineId, boost::json::value grid,
                                            boost::json::array members);

  // A team grid's offered models and shared API connections, and offering
  // or sharing one (start, else stop); failures pass on to the caller.
  Future<boost::json::object> swarmOffers(std::string machineId, boost::json::value grid);
  Future<boost::json::object> swarmApiShares(std::string machineId, boost::json::value grid);
  Future<boost::json::object> swarmOffer(std::string machineId, boost::json::value grid, boost::json::value model,
                                         boost::json::value sharedGrid, bool start);
  Future<boost::json::object> swarmApiShare(std::string machineId, std::string connectionId, boost::json::value grid,
                                            boost::json::value model, bool start);

  bool reading(const std::string& machineId) const { return reads_.contains(machineId); }

 private:
  Future<GridModels> askGridModels(std::string machineId, boost::json::object payload);
  Future<boost::json::object> ask(std::string machineId, std::string type, boost::json::object payload,
                                  Duration timeout);

  AgentsMachines& machines_;
  GridPictures& pictures_;
  std::map<std::string, Future<GridModels>> reads_;
};

}  // namespace corvane
