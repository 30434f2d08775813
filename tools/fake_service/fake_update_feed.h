// The desktop update files on the fake service: the metadata document at
// /corvane/desktop/metadata.json and archives under /corvane/desktop/.
//
//   FakeService service({.requireBearer = false});
//   FakeUpdateFeed feed(service);                         // installs its routes
//   feed.setArchive("corvane-desktop-1.4.13.zip", zipBytes);
//   feed.setMetadata(R"({"desktop-windows-x64": {...}})");
//   ... GET feed.metadataUrl() ...
//
// Thread-safe.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tools/fake_service/fake_service.h"

namespace corvane::fake {

class FakeUpdateFeed {
 public:
  explicit FakeUpdateFeed(FakeService& service);
  void setMetadata(std::string json);
  void setArchive(const std::string& name, std::string bytes);
  std::string metadataUrl() const;
  std::string archiveUrl(const std::string& name) const;

 private:
  struct Files {
    std::mutex mutex;
    std::string metadata = "{}";
    std::map<std::string, std::string> archives;
  };
  FakeService& service_;
  std::shared_ptr<Files> files_;
};

}  // namespace corvane::fake
