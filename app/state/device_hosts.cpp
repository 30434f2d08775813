#include "app/state/device_hosts.h"

#include <algorithm>

namespace corvane {

const DeviceHost* DeviceHosts::host(const std::string& machineId) const {
  auto it = std::find_if(hosts_.begin(), hosts_.end(), [&](const DeviceHost& h) { return h.machineId == machineId; });
  return it == hosts_.end() ? nullptr : &*it;
}

DeviceHost* DeviceHosts::find(const std::string& machineId) { return const_cast<DeviceHost*>(host(machineId)); }

void DeviceHosts::receive(const std::string& machineId, boost::json::object status, std::optional<int64_t> revision) {
  DeviceHost* h = find(machineId);
  if (!h || !h->reachable) return;
  if (revision && h->revision && *revision < *h->revision) return;
  h->loaded = true;
  h->status = std::move(status);
  h->note.reset();
  if (revision) h->revision = revision;
  notifyListeners();
}

void DeviceHosts::reconcile(const std::vector<DeviceHost>& fresh) {
  bool changed = false;
  std::vector<DeviceHost> next;
  next.reserve(fresh.size());
  for (const DeviceHost& f : fresh) {
    const DeviceHost* stored = host(f.machineId);
    if (stored && stored->name == f.name && stored->local == f.local && stored->reachable == f.reachable &&
        (!f.note || f.note == stored->note)) {
      next.push_back(*stored);
      continue;
    }
    DeviceHost merged = f;
    merged.status = stored ? stored->status : boost::json::object{};
    const bool keep = stored && stored->reachable && f.reachable;
    merged.loaded = keep && stored->loaded;
    merged.revision = keep ? stored->revision : std::nullopt;
    next.push_back(std::move(merged));
    changed = true;
  }
  if (next.size() != hosts_.size()) changed = true;
  for (const DeviceHost& h : hosts_) {
    if (!std::any_of(fresh.begin(), fresh.end(), [&](const DeviceHost& f) { return f.machineId == h.machineId; })) {
      changed = true;
    }
  }
  hosts_ = std::move(next);
  if (changed) notifyListeners();
}

void DeviceHosts::failed(const std::string& machineId, std::string text) {
  DeviceHost* h = find(machineId);
  if (!h) return;
  h->loaded = false;
  h->note = std::move(text);
  notifyListeners();
}

void DeviceHosts::clear() {
  hosts_.clear();
  notifyListeners();
}

}  // namespace corvane
