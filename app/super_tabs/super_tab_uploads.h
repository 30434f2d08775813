// The files of a Swarm's composers and their uploads. Each composer holds
// at most 10 files of at most 256 MiB; before a message with files is
// posted they are uploaded one after another, each with a stall watch
// (120 s without progress gives up), progress as the upload function
// reports it, and the service id remembered per file so that a retry
// does not upload it again. A newer run or a cancel makes a running one
// inert. Owned by its controller; UI loop only.
//
//   auto& up = controller.uploads();
//   up.attachments("c1").add(file);
//   auto ids = co_await up.uploadAll("c1");   // none after a failure; the composer shows why
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/http/http_cancel_token.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/future.h"
#include "ui/foundation/loop.h"

namespace corvane {

class SuperTabController;

// One file picked for a message; files are told apart by identity.
struct SuperTabFile {
  std::string name;
  std::string bytes;
};
using SuperTabFilePtr = std::shared_ptr<const SuperTabFile>;

// A composer's files, in the order added.
class SuperTabComposerFiles : public ChangeNotifier {
 public:
  static constexpr int64_t kLimitBytes = 268435456;
  static constexpr size_t kLimitFiles = 10;

  // None when taken, else the sentence shown.
  std::optional<std::string> add(SuperTabFilePtr file);
  void remove(const SuperTabFilePtr& file);
  const std::vector<SuperTabFilePtr>& files() const { return files_; }
  bool empty() const { return files_.empty(); }

 private:
  std::vector<SuperTabFilePtr> files_;
};

struct SuperTabUploadRequest {
  std::string tabId;
  std::string conversationId;
  std::string name;
  std::string mime;
  SuperTabFilePtr file;
  std::shared_ptr<HttpCancelToken> cancel;
  std::function<void(double fraction)> onProgress;
};
// Uploads one file; answers the reply's data ({attachment: {id}}).
using SuperTabFileUploader = std::function<Future<boost::json::object>(SuperTabUploadRequest request)>;

// A stalled upload: no progress for the stall limit.
class SuperTabUploadStalled : public std::runtime_error {
 public:
  SuperTabUploadStalled() : std::runtime_error("The upload stopped moving.") {}
};

// The MIME type of a file name, "application/octet-stream" when unknown.
std::string superTabMimeForName(std::string_view name);

// Unsent files of a Swarm's composers, carried to its next controller.
struct SuperTabKeptFiles {
  std::map<std::string, std::vector<SuperTabFilePtr>> chats;
  std::map<std::pair<std::string, std::string>, std::vector<SuperTabFilePtr>> threads;
  bool empty() const { return chats.empty() && threads.empty(); }
};

class SuperTabUploads {
 public:
  static constexpr Duration kStallLimit = std::chrono::seconds(120);

  explicit SuperTabUploads(SuperTabController& controller);
  SuperTabUploads(const SuperTabUploads&) = delete;
  SuperTabUploads& operator=(const SuperTabUploads&) = delete;

  // The conversation's composer files, made on first use; with a `root`
  // the files of that thread's reply composer.
  SuperTabComposerFiles& attachments(const std::string& conversationId, const std::string& root = "");
  bool hasFiles(const std::string& conversationId, const std::string& root = "") const;
  // Uploads one file with the stall watch.
  Future<boost::json::object> uploadFile(std::string conversationId, SuperTabFilePtr file);
  // The service ids of the composer's files in order, or none after a
  // failure or a cancel.
  Future<std::optional<std::vector<std::string>>> uploadAll(const std::string& conversationId,
                                                            const std::string& root = "");
  void cancelUpload();
  bool uploading() const { return uploading_; }
  bool isUploading(const SuperTabFilePtr& file) const;
  std::optional<double> uploadProgress(const SuperTabFilePtr& file) const;
  std::optional<std::string> uploadError(const std::string& conversationId, const std::string& root = "") const;
  // After a refused send whose code names an attachment: upload again.
  void forgetRefusedUploads(bool hadResult);
  // A confirmed send carried these ids: their files leave the
  // conversation's composers (its threads' included).
  void takeSent(const std::string& conversationId, const std::vector<std::string>& attachmentIds);
  // Drops every composer of the conversation, its threads' included; an
  // upload from one of them is given up.
  void forget(const std::string& conversationId);
  // Drops the empty thread composers, except `open`'s (conversation,
  // root) and the one an upload sends from.
  void pruneThreadFiles(const std::optional<std::pair<std::string, std::string>>& open);
  // Drops the thread composers (and their failures) of conversations
  // `gone` names; an upload from one of them is given up.
  void forgetThreadFiles(const std::function<bool(const std::string&)>& gone);
  // Every composer's files (none once the Swarm is taken away), and the
  // taking over of the files an earlier controller kept.
  SuperTabKeptFiles keptFiles() const;
  void adoptFiles(const SuperTabKeptFiles& kept);
  bool hasThreadComposer(const std::string& conversationId, const std::string& root) const {
    return composers_.count({conversationId, root}) > 0;
  }

 private:
  // Conversation and thread root ("" for the chat composer).
  using Key = std::pair<std::string, std::string>;
  struct Run {
    Key key;
    std::vector<SuperTabFilePtr> files;
  };
  Future<std::optional<std::vector<std::string>>> runAll(Key key, uint64_t turn);
  void watch(const Key& key);
  void drop(const Key& key);

  SuperTabController& c_;
  std::map<Key, std::unique_ptr<SuperTabComposerFiles>> composers_;
  std::map<Key, ListenerSubscription> watches_;
  std::map<Key, std::string> uploadErrors_;
  std::map<SuperTabFilePtr, std::string> uploadedIds_;
  std::map<SuperTabFilePtr, double> progress_;
  bool uploading_ = false;
  uint64_t turn_ = 0;
  std::optional<Run> current_;
  std::shared_ptr<HttpCancelToken> cancel_;
};

}  // namespace corvane
