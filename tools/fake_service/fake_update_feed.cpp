#include "tools/fake_service/fake_update_feed.h"

namespace corvane::fake {

namespace {
const std::string kFolder = "/corvane/desktop/";
}

FakeUpdateFeed::FakeUpdateFeed(FakeService& service) : service_(service), files_(std::make_shared<Files>()) {
  std::weak_ptr<Files> weak = files_;
  service.addRoutes([weak](const ReceivedRequest& r) -> std::optional<ServiceReply> {
    auto files = weak.lock();
    if (!files || r.method != "GET" || r.path.rfind(kFolder, 0) != 0) return std::nullopt;
    const std::string name = r.path.substr(kFolder.size());
    std::lock_guard hold(files->mutex);
    if (name == "metadata.json") return ServiceReply::raw(200, files->metadata, "application/json");
    auto it = files->archives.find(name);
    if (it == files->archives.end()) return ServiceReply::raw(404, "not found");
    return ServiceReply::raw(200, it->second, "application/zip");
  });
}

void FakeUpdateFeed::setMetadata(std::string json) {
  std::lock_guard hold(files_->mutex);
  files_->metadata = std::move(json);
}

void FakeUpdateFeed::setArchive(const std::string& name, std::string bytes) {
  std::lock_guard hold(files_->mutex);
  files_->archives[name] = std::move(bytes);
}

std::string FakeUpdateFeed::metadataUrl() const { return service_.baseUrl() + kFolder + "metadata.json"; }

std::string FakeUpdateFeed::archiveUrl(const std::string& name) const { return service_.baseUrl() + kFolder + name; }

}  // namespace corvane::fake
