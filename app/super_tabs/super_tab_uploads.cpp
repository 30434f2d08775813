#include "app/super_tabs/super_tab_uploads.h"

#include <algorithm>

#include "app/http/http_client.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;

std::optional<std::string> SuperTabComposerFiles::add(SuperTabFilePtr file) {
  if (!file) return std::nullopt;
  if (int64_t(file->bytes.size()) > kLimitBytes) return "Files can be up to 256 MB.";
  if (files_.size() >= kLimitFiles) return "You can attach up to 10 files.";
  files_.push_back(std::move(file));
  notifyListeners();
  return std::nullopt;
}

void SuperTabComposerFiles::remove(const SuperTabFilePtr& file) {
  auto it = std::find(files_.begin(), files_.end(), file);
  if (it == files_.end()) return;
  files_.erase(it);
  notifyListeners();
}

std::string superTabMimeForName(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {"png", "image/png"},   {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},     {"gif", "image/gif"},
      {"webp", "image/webp"}, {"zip", "application/zip"},  {"pdf", "application/pdf"}, {"txt", "text/plain"},
      {"md", "text/markdown"}, {"json", "application/json"}, {"csv", "text/csv"},      {"html", "text/html"},
      {"svg", "image/svg+xml"}, {"mp4", "video/mp4"},      {"m4a", "audio/mp4"},       {"webm", "audio/webm"}};
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

SuperTabUploads::SuperTabUploads(SuperTabController& controller) : c_(controller) {}

SuperTabComposerFiles& SuperTabUploads::attachments(const std::string& conversationId, const std::string& root) {
  Key key{conversationId, root};
  auto& slot = composers_[key];
  if (!slot) {
    slot = std::make_unique<SuperTabComposerFiles>();
    watch(key);
  }
  return *slot;
}

bool SuperTabUploads::hasFiles(const std::string& conversationId, const std::string& root) const {
  auto it = composers_.find({conversationId, root});
  return it != composers_.end() && !it->second->empty();
}

void SuperTabUploads::watch(const Key& key) {
  SuperTabComposerFiles& files = *composers_.at(key);
  watches_[key] = ListenerSubscription(files, [this, key, &files] {
    if (uploadErrors_.erase(key) > 0) c_.changed();
    if (!uploading_ || !current_ || current_->key != key) return;
    for (const auto& started : current_->files) {
      const auto& now = files.files();
      if (std::find(now.begin(), now.end(), started) == now.end()) {
        cancelUpload();
        return;
      }
    }
  });
}

Future<json::object> SuperTabUploads::uploadFile(std::string conversationId, SuperTabFilePtr file) {
  auto token = std::make_shared<HttpCancelToken>();
  cancel_ = token;
  struct Watch {
    Timer timer;
    bool stalled = false;
  };
  auto watchdog = std::make_shared<Watch>();
  std::weak_ptr<Watch> weakWatch = watchdog;
  Loop& loop = c_.loop_;
  std::function<void()> arm = [&loop, weakWatch, token] {
    auto w = weakWatch.lock();
    if (!w) return;
    w->timer = loop.startTimer(kStallLimit, [weakWatch, token] {
      if (auto still = weakWatch.lock()) still->stalled = true;
      token->cancel("stalled");
    });
  };
  arm();
  SuperTabUploadRequest request;
  request.tabId = c_.tabId_;
  request.conversationId = conversationId;
  request.name = file->name;
  request.mime = superTabMimeForName(file->name);
  request.file = file;
  request.cancel = token;
  request.onProgress = [this, alive = std::weak_ptr<bool>(c_.alive_), arm, file](double fraction) {
    if (alive.expired()) return;
    arm();
    progress_[file] = fraction;
    c_.changed();
  };
  Completer<json::object> raced;
  Future<json::object> answer = c_.hooks_.fileUploader
                                    ? c_.hooks_.fileUploader(std::move(request))
                                    : Future<json::object>::failed(SuperTabFailure("UPLOAD_FAILED", "Could not upload."));
  answer.onComplete([raced, answer]() mutable {
    if (raced.isCompleted()) return;
    if (answer.hasError()) {
      raced.completeError(answer.state()->error());
    } else {
      raced.complete(answer.value());
    }
  });
  HttpCancelSubscription cancelled = token->onCancel([raced, token]() mutable {
    if (!raced.isCompleted()) {
      raced.fail(HttpFailure(HttpFailureKind::cancelled, token->reason(), HttpRequest{}));
    }
  });
  std::exception_ptr error;
  json::object result;
  try {
    Future<json::object> first = raced.future();
    result = co_await c_.life_.guard(first);
  } catch (...) {
    error = std::current_exception();
  }
  watchdog->timer.cancel();
  if (error) {
    if (watchdog->stalled) throw SuperTabUploadStalled();
    std::rethrow_exception(error);
  }
  co_return result;
}

Future<std::optional<std::vector<std::string>>> SuperTabUploads::uploadAll(const std::string& conversationId,
                                                                           const std::string& root) {
  Key key{conversationId, root};
  uploadErrors_.erase(key);
  if (!hasFiles(conversationId, root)) {
    return Future<std::optional<std::vector<std::string>>>::ready(std::vector<std::string>{});
  }
  uint64_t turn = ++turn_;
  uploading_ = true;
  c_.sender_->clearOperationErrorText();
  current_ = Run{key, composers_.at(key)->files()};
  for (auto it = uploadedIds_.begin(); it != uploadedIds_.end();) {
    bool kept = std::find(current_->files.begin(), current_->files.end(), it->first) != current_->files.end();
    it = kept ? std::next(it) : uploadedIds_.erase(it);
  }
  c_.changed();
  return runAll(std::move(key), turn);
}

Future<std::optional<std::vector<std::string>>> SuperTabUploads::runAll(Key key, uint64_t turn) {
  std::vector<SuperTabFilePtr> files = current_->files;
  std::vector<std::string> ids;
  bool failed = false;
  try {
    for (const auto& file : files) {
      if (auto known = uploadedIds_.find(file); known != uploadedIds_.end()) {
        ids.push_back(known->second);
        continue;
      }
      Future<json::object> sent = uploadFile(key.first, file);
      json::object answer = co_await c_.life_.guard(sent);
      if (turn != turn_) co_return std::nullopt;
      const json::value* attachment = answer.if_contains("attachment");
      auto id = attachment && attachment->is_object() ? super_tab_read::textIfText(attachment->get_object(), "id")
                                                      : std::nullopt;
      if (!id) throw SuperTabFormatError("Invalid Swarm response.");
      uploadedIds_[file] = *id;
      ids.push_back(*id);
    }
  } catch (...) {
    failed = true;
    std::exception_ptr error = std::current_exception();
    if (turn != turn_) co_return std::nullopt;
    if (!c_.disposed_) {
      std::optional<SuperTabFailure> holder;
      if (const SuperTabFailure* f = superTabFailureIn(error, holder)) {
        uploadErrors_[key] = f->message();
      } else {
        bool stalled = false;
        try {
          std::rethrow_exception(error);
        } catch (const SuperTabUploadStalled&) {
          stalled = true;
        } catch (...) {
        }
        uploadErrors_[key] = stalled ? "The upload stopped moving. Try again."
                                                : std::string("Could not upload ") +
                                                      (files.size() == 1 ? "the file" : "the files") + ". Try again.";
      }
    }
  }
  if (turn == turn_) {
    uploading_ = false;
    current_.reset();
    progress_.clear();
    c_.changed();
  }
  if (failed) co_return std::nullopt;
  co_return ids;
}

void SuperTabUploads::cancelUpload() {
  if (!uploading_) return;
  if (cancel_) cancel_->cancel("given up");
  ++turn_;
  uploading_ = false;
  current_.reset();
  c_.changed();
}

bool SuperTabUploads::isUploading(const SuperTabFilePtr& file) const {
  return uploading_ && !uploadedIds_.count(file);
}

std::optional<double> SuperTabUploads::uploadProgress(const SuperTabFilePtr& file) const {
  auto it = progress_.find(file);
  if (it == progress_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> SuperTabUploads::uploadError(const std::string& conversationId,
                                                        const std::string& root) const {
  auto it = uploadErrors_.find({conversationId, root});
  if (it == uploadErrors_.end()) return std::nullopt;
  return it->second;
}

void SuperTabUploads::forgetRefusedUploads(bool hadResult) {
  if (hadResult || c_.sender_->pendingCommand()) return;
  const auto& code = c_.sender_->operationErrorCode();
  if (code && code->find("ATTACHMENT") != std::string::npos) uploadedIds_.clear();
}

void SuperTabUploads::takeSent(const std::string& conversationId, const std::vector<std::string>& attachmentIds) {
  for (auto sent = uploadedIds_.begin(); sent != uploadedIds_.end();) {
    if (std::find(attachmentIds.begin(), attachmentIds.end(), sent->second) == attachmentIds.end()) {
      ++sent;
      continue;
    }
    for (auto& [key, files] : composers_) {
      if (key.first == conversationId) files->remove(sent->first);
    }
    sent = uploadedIds_.erase(sent);
  }
}

void SuperTabUploads::drop(const Key& key) {
  if (uploading_ && current_ && current_->key == key) cancelUpload();
  watches_.erase(key);
  composers_.erase(key);
  uploadErrors_.erase(key);
}

void SuperTabUploads::forget(const std::string& conversationId) {
  std::vector<Key> gone;
  for (const auto& [key, files] : composers_) {
    if (key.first == conversationId) gone.push_back(key);
  }
  for (const auto& [key, text] : uploadErrors_) {
    if (key.first == conversationId) gone.push_back(key);
  }
  for (const auto& key : gone) drop(key);
}

void SuperTabUploads::forgetThreadFiles(const std::function<bool(const std::string&)>& gone) {
  std::vector<Key> dropped;
  for (const auto& [key, files] : composers_) {
    if (!key.second.empty() && gone(key.first)) dropped.push_back(key);
  }
  for (const auto& [key, text] : uploadErrors_) {
    if (!key.second.empty() && gone(key.first)) dropped.push_back(key);
  }
  for (const auto& key : dropped) drop(key);
}

void SuperTabUploads::pruneThreadFiles(const std::optional<std::pair<std::string, std::string>>& open) {
  std::vector<Key> gone;
  for (const auto& [key, files] : composers_) {
    if (key.second.empty() || !files->empty() || key == open) continue;
    if (uploading_ && current_ && current_->key == key) continue;
    gone.push_back(key);
  }
  for (const auto& key : gone) {
    watches_.erase(key);
    composers_.erase(key);
  }
}

SuperTabKeptFiles SuperTabUploads::keptFiles() const {
  SuperTabKeptFiles kept;
  if (c_.takenAway()) return kept;
  for (const auto& entry : composers_) {
    const Key& key = entry.first;
    if (entry.second->empty()) continue;
    if (key.second.empty()) {
      kept.chats[key.first] = entry.second->files();
    } else {
      kept.threads[key] = entry.second->files();
    }
  }
  return kept;
}

void SuperTabUploads::adoptFiles(const SuperTabKeptFiles& kept) {
  // A file over the composer's limits stays behind.
  auto adopt = [](SuperTabComposerFiles& composer, const std::vector<SuperTabFilePtr>& files) {
    size_t taken = 0;
    for (const auto& file : files) taken += composer.add(file) ? 0 : 1;
    return taken;
  };
  for (const auto& entry : kept.chats) adopt(attachments(entry.first), entry.second);
  for (const auto& entry : kept.threads) adopt(attachments(entry.first.first, entry.first.second), entry.second);
}

}  // namespace corvane
