#include "app/core/machine.h"

#include "app/core/json_rules.h"

namespace corvane {

namespace {

using namespace json_rules;

// None for absent or null; a value that is not a text fails the record.
std::optional<std::string> optionalText(const boost::json::object& json, std::string_view key) {
  const value& v = field(json, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw MachineReadError("machine field " + std::string(key) + " is not a text");
  return std::string(v.get_string().data(), v.get_string().size());
}

std::string requiredText(const boost::json::object& json, std::string_view key, const char* record) {
  auto text = optionalText(json, key);
  if (!text) throw MachineReadError(std::string(record) + " has no " + std::string(key));
  return *text;
}

MachineAuthMode authModeOf(const value& v) {
  auto name = anyString(v);
  if (name == "remote") return MachineAuthMode::remote;
  if (name == "self") return MachineAuthMode::self;
  if (name == "provider") return MachineAuthMode::provider;
  return MachineAuthMode::managed;
}

}  // namespace

MachineShare MachineShare::fromJson(const boost::json::object& json) {
  MachineShare share;
  share.ownerName = optionalText(json, "ownerName").value_or("");
  share.ownerEmail = optionalText(json, "ownerEmail").value_or("");
  share.added = isTrue(field(json, "added"));
  return share;
}

SharedCorvane SharedCorvane::fromJson(const boost::json::value& json) {
  const boost::json::object* object = json.if_object();
  if (!object) throw MachineReadError("shared corvane is not an object");
  SharedCorvane corvane;
  corvane.id = requiredText(*object, "id", "shared corvane");
  corvane.agentId = requiredText(*object, "agentId", "shared corvane");
  corvane.name = requiredText(*object, "name", "shared corvane");
  corvane.engine = optionalText(*object, "engine");
  corvane.ownerPublicKey = optionalText(*object, "ownerPublicKey");
  if (!dateTime(field(*object, "expiresAt"))) throw MachineReadError("shared corvane expiresAt is not a date-time");
  return corvane;
}

Machine Machine::fromJson(const boost::json::object& json) {
  Machine m;
  m.machineId = requiredText(json, "machineId", "machine");
  m.apiKey = optionalText(json, "apiKey").value_or("");
  m.computerId = optionalText(json, "computerId");
  m.authMode = authModeOf(field(json, "authMode"));
  m.engine = optionalText(json, "engine");
  m.name = optionalText(json, "name");
  m.hostname = optionalText(json, "hostname");
  m.shared = isTrue(field(json, "shared"));
  m.ownerName = optionalText(json, "ownerName");
  const value& shares = field(json, "shares");
  if (const boost::json::array* list = shares.if_array()) {
    for (const value& entry : *list) m.shares.push_back(SharedCorvane::fromJson(entry));
  } else if (!shares.is_null()) {
    throw MachineReadError("machine field shares is not a list");
  }
  m.status = optionalText(json, "status");
  if (const boost::json::object* share = field(json, "share").if_object()) m.share = MachineShare::fromJson(*share);
  m.sessionKind = optionalText(json, "sessionKind");
  return m;
}

std::string Machine::displayName() const {
  if (name && !name->empty()) return *name;
  return "machine-" + machineId.substr(0, 8);
}

}  // namespace corvane
