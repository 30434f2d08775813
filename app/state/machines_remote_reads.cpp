// One-off reads from a machine and its sharing settings: a folder listing,
// media chunks for previews, the resource snapshot, usage readings, any request to a
// readable machine, API connections, guest folders and sharing, and adding
// a machine someone shared with the user.
#include "app/core/state_error.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {

constexpr char kMediaDisconnected[] = "This machine is disconnected. Reconnect and try opening the preview again.";

std::string mediaFailureText(const std::string& code) {
  if (code == "MEDIA_NOT_FOUND" || code == "NOT_FOUND") {
    return "This file is no longer available on the remote machine. It may have moved or been deleted.";
  }
  if (code == "MEDIA_TOO_LARGE") {
    return "Remote previews support files up to 512 MB. Use a smaller export or transfer this file separately.";
  }
  if (code == "MEDIA_CHANGED") return "The file changed while downloading. Wait for it to finish generating and try again.";
  if (code == "MEDIA_UNSUPPORTED") return "This file is not a supported image or video.";
  if (code == "MEDIA_INVALID_REQUEST") {
    return "This file is outside the folders Corvane reads for this corvane. Use one in its working folder or a temp "
           "folder.";
  }
  if (code == "AGENT_NOT_FOUND") return "This corvane is no longer available. Reconnect and try again.";
  if (code == "NOT_TEXT" || code == "FILE_TOO_LARGE") {
    return "Update the Corvane CLI on this remote machine to open media previews.";
  }
  return "The remote machine could not read this file. Check that it is accessible and try again.";
}

}  // namespace

Future<json::object> MachinesState::listRemoteFolder(std::string machineId, std::optional<std::string> path) {
  std::shared_ptr<MachineConn> c = conn(machineId);
  json::object payload;
  if (path) payload["path"] = *path;
  std::string refused;
  try {
    auto asking = c->request("fs_list_dir", std::move(payload), 10s);
    json::object reply = co_await lifetime_.guard(std::move(asking));
    co_return reply;
  } catch (const WsRequestFailure& f) {
    refused = f.error();
  } catch (...) {
    refused = "UNREACHABLE";
  }
  co_return json::object{{"error", refused}};
}

Future<json::object> MachinesState::readRemoteMediaChunk(std::string machineId, std::string agentId, std::string path,
                                                          int64_t offset, std::optional<std::string> revision) {
  MachineStateRef s = stateOf(machineId);
  if (!s || !s->readable()) throw RemoteMediaException(kMediaDisconnected);
  if (!s->mediaPreview) {
    throw RemoteMediaException("Update the Corvane CLI on this remote machine to open image and video previews.");
  }
  std::shared_ptr<MachineConn> c = conn(machineId);
  if (!c->isReady()) throw RemoteMediaException(kMediaDisconnected);
  json::object payload{{"agentId", agentId}, {"path", path}, {"media", true}, {"offset", offset}};
  if (revision) payload["revision"] = *revision;
  std::string text;
  try {
    auto asking = c->request("agent_read_file", std::move(payload), 15s);
    json::object reply = co_await lifetime_.guard(std::move(asking));
    co_return reply;
  } catch (const WsRequestFailure& f) {
    text = mediaFailureText(f.error());
  } catch (...) {
    text = "The media download was interrupted. Check the connection and try again.";
  }
  throw RemoteMediaException(text);
}

Future<std::optional<json::object>> MachinesState::readMachineResources(std::string machineId) {
  MachineStateRef s = stateOf(machineId);
  if (!s || !s->usable() || !pool_) co_return std::nullopt;
  const int64_t gen = epoch();
  const int64_t round = s->discoveryRound;
  try {
    std::shared_ptr<MachineConn> c = conn(machineId);
    if (!c->isReady()) co_return std::nullopt;
    auto asking = c->request("machine_resources", {}, 3s);
    json::object reply = co_await lifetime_.guard(std::move(asking));
    if (!machineDiscoveryCurrent(*s, gen, round) || !s->readable() || reply.contains("error")) co_return std::nullopt;
    co_return reply;
  } catch (...) {
    co_return std::nullopt;
  }
}

Future<json::object> MachinesState::askMachine(std::string machineId, std::string type, json::object payload) {
  MachineStateRef s = stateOf(machineId);
  if (!s || !s->readable()) throw WsRequestFailure(type, "OFFLINE", std::nullopt, {});
  std::shared_ptr<MachineConn> c = conn(machineId);
  auto asking = c->request(type, std::move(payload), 10s);
  json::object reply = co_await lifetime_.guard(std::move(asking));
  co_return reply;
}

Future<json::object> MachinesState::apiConnections(std::string machineId, json::object payload, Duration timeout) {
  MachineStateRef s = stateOf(machineId);
  std::shared_ptr<MachineConn> c = s && s->usable() && pool_ ? pool_->current(machineId) : nullptr;
  if (!c || !c->isReady()) throw StateError("Reconnect this machine to manage its APIs.");
  auto asking = c->request("api_connections", std::move(payload), timeout);
  json::object reply = co_await lifetime_.guard(std::move(asking));
  co_return reply;
}

Future<std::optional<GuestFolders>> MachinesState::guestFolders(std::string machineId) {
  try {
    std::shared_ptr<MachineConn> c = conn(machineId);
    auto asking = c->request("guest_folders", {}, 15s);
    json::object reply = co_await lifetime_.guard(std::move(asking));
    co_return GuestFolders::fromJson(reply);
  } catch (...) {
    co_return std::nullopt;
  }
}

Future<std::optional<MachineUsage>> MachinesState::readMachineUsage(MachineStateRef state) {
  try {
    std::shared_ptr<MachineConn> c = conn(state->machine.machineId);
    auto asking = c->request("usage_read", {}, 10s);
    json::object reply = co_await lifetime_.guard(std::move(asking));
    std::vector<ProviderUsage> readings = parseUsageReadResult(reply, Loop::current().clock().wallNow());
    if (readings.empty()) co_return std::nullopt;
    co_return MachineUsage{state->local(), state->machine.displayName(), std::move(readings)};
  } catch (...) {
    co_return std::nullopt;
  }
}

Future<std::vector<MachineUsage>> MachinesState::readRemoteUsage() {
  std::vector<Future<std::optional<MachineUsage>>> reads;
  for (const MachineStateRef& s : machines_) {
    const Machine& m = s->machine;
    if (s->status != ConnectionStatus::connected || s->needsLink || m.shared || m.share || m.sessionKind == "team") {
      continue;
    }
    reads.push_back(readMachineUsage(s));
  }
  auto reading = whenAll(std::move(reads));
  std::vector<std::optional<MachineUsage>> read = co_await lifetime_.guard(std::move(reading));
  std::vector<MachineUsage> out;
  for (std::optional<MachineUsage>& u : read) {
    if (u) out.push_back(std::move(*u));
  }
  co_return out;
}

Future<json::object> MachinesState::sharedMachines(std::string machineId, json::object payload, Duration timeout) {
  std::shared_ptr<MachineConn> c = conn(machineId);
  json::object refusal;
  try {
    auto asking = c->request("shared_machines", std::move(payload), timeout);
    json::object reply = co_await lifetime_.guard(std::move(asking));
    co_return reply;
  } catch (const WsRequestFailure& f) {
    refusal = f.payload();
    refusal["error"] = f.error();
  }
  co_return refusal;
}

Future<json::object> MachinesState::machineSharing(std::string machineId) {
  return sharedMachines(std::move(machineId), {{"action", "get"}});
}

Future<json::object> MachinesState::setMachineSharing(std::string machineId, std::vector<std::string> emails,
                                                      bool sameDomain) {
  json::array list;
  for (std::string& e : emails) list.emplace_back(std::move(e));
  return sharedMachines(std::move(machineId), {{"action", "set"}, {"emails", std::move(list)}, {"sameDomain", sameDomain}});
}

Future<json::object> MachinesState::setMachineGuestFolders(std::string machineId,
                                                           std::vector<std::pair<std::string, bool>> folders) {
  json::array list;
  for (auto& [path, write] : folders) list.push_back(json::object{{"path", path}, {"write", write}});
  return sharedMachines(std::move(machineId), {{"action", "set_folders"}, {"folders", std::move(list)}});
}

Future<json::object> MachinesState::enableMachineGuests(std::string machineId) {
  return sharedMachines(std::move(machineId), {{"action", "enable_guests"}}, 660s);
}

Future<std::optional<std::string>> MachinesState::addSharedMachine(std::string machineId) {
  MachineStateRef own;
  for (const MachineStateRef& s : machines_) {
    if (s->local() && !s->machine.share) {
      own = s;
      break;
    }
  }
  if (!own) co_return "This computer’s Corvane is not running.";
  std::optional<std::string> failure;
  try {
    auto adding = sharedMachines(own->machine.machineId, {{"action", "add"}, {"machineId", machineId}});
    json::object reply = co_await lifetime_.guard(std::move(adding));
    if (const json::value* error = reply.if_contains("error")) {
      const json::value* message = reply.if_contains("message");
      if (message && message->is_string()) co_return std::string(message->as_string());
      const std::string code = error->is_string() ? std::string(error->as_string()) : json::serialize(*error);
      co_return "Could not add it: " + code + ".";
    }
  } catch (const std::exception& e) {
    failure = std::string("Could not add it: ") + e.what();
  }
  if (failure) co_return failure;
  try {
    auto refreshing = refreshMachineList();
    co_await lifetime_.guard(std::move(refreshing));
  } catch (...) {
    // Added; a failed reread shows through the inventory's own error.
  }
  co_return std::nullopt;
}

}  // namespace corvane
