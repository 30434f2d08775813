#include "app/super_tabs/super_tab_pulse.h"

#include <stdexcept>

#include "app/super_tabs/super_tab_read.h"

namespace corvane {

using namespace super_tab_read;

namespace {

// A failed pulse check, with its reason.
class PulseCheckFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const object& pulseObject(const value* v) {
  if (!v || !v->is_object()) throw PulseCheckFailure("Not a pulse object.");
  return v->get_object();
}

void pulseCount(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v || !v->is_number()) throw PulseCheckFailure("Not a count.");
}

const boost::json::array* pulseList(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v) return nullptr;
  if (!v->is_array()) throw PulseCheckFailure("Not a pulse list.");
  return &v->get_array();
}

void pulseId(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v || !v->is_string()) throw PulseCheckFailure("Not an id.");
}

void pulseIds(const object& o, std::string_view key) {
  if (const boost::json::array* items = pulseList(o, key)) {
    for (const value& item : *items) {
      if (!item.is_string()) throw PulseCheckFailure("Not an id.");
    }
  }
}

void checkAsks(const object& asks) {
  pulseCount(asks, "count");
  if (const boost::json::array* items = pulseList(asks, "list")) {
    for (const value& item : *items) {
      const object& ask = pulseObject(&item);
      pulseId(ask, "conversationId");
      pulseId(ask, "messageId");
      const value* at = member(ask, "at");
      if (!at || !at->is_number()) throw PulseCheckFailure("at");
    }
  }
}

void checkHeld(const object& held) {
  pulseCount(held, "count");
  if (member(held, "withoutReason")) pulseCount(held, "withoutReason");
  if (const boost::json::array* items = pulseList(held, "list")) {
    for (const value& item : *items) pulseId(pulseObject(&item), "conversationId");
  }
}

void checkPulse(const value& v) {
  const object& pulse = pulseObject(&v);
  checkAsks(pulseObject(member(pulse, "asks")));
  const object& working = pulseObject(member(pulse, "working"));
  pulseCount(working, "count");
  pulseCount(working, "crew");
  pulseIds(working, "agentIds");
  for (std::string_view key : {"nextUp", "lost"}) {
    const object& part = pulseObject(member(pulse, key));
    pulseCount(part, "count");
    pulseIds(part, "conversationIds");
  }
  checkHeld(pulseObject(member(pulse, "held")));
  pulseObject(member(pulse, "redAt"));
}

}  // namespace

std::string superTabText(SuperTabPulseRule rule) {
  switch (rule) {
    case SuperTabPulseRule::asks: return "SuperTabPulseRule.asks";
    case SuperTabPulseRule::idle: return "SuperTabPulseRule.idle";
    case SuperTabPulseRule::lost: return "SuperTabPulseRule.lost";
    case SuperTabPulseRule::held: return "SuperTabPulseRule.held";
  }
  return "SuperTabPulseRule.asks";
}

std::optional<SuperTabPulse> SuperTabPulse::read(const value& v) {
  try {
    checkPulse(v);
  } catch (const PulseCheckFailure&) {
    return std::nullopt;
  }
  return SuperTabPulse{};
}

std::map<std::string, SuperTabPulse> SuperTabPulse::readAll(const value& v) {
  std::map<std::string, SuperTabPulse> out;
  const object* pulses = v.if_object();
  if (!pulses) return out;
  for (const auto& entry : *pulses) {
    if (auto pulse = read(entry.value())) out.emplace(std::string(entry.key()), *pulse);
  }
  return out;
}

}  // namespace corvane
