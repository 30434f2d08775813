#include "app/super_tabs/super_tab_uploads.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kUploadCommands = "/api/super-tabs/t1/commands";

SuperTabFilePtr fileNamed(const std::string& name, size_t size = 4) {
  return std::make_shared<SuperTabFile>(SuperTabFile{name, std::string(size, 'x')});
}

class UploadsTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::unique_ptr<SuperTabController> controller;
  std::vector<SuperTabUploadRequest> requests;
  std::vector<Completer<json::object>> answers;

  void SetUp() override {
    swarm.answer("/api/super-tabs/t1/parts", partsDocument("t1", {"lead", "c1"}, "c0", 10, {{"p1", "owner"}}));
    swarm.answer("/api/super-tabs/t1/changes", json::object{{"cursor", "c1"}});
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    hooks.writeLocalState = [](std::string) { return readyVoid(); };
    hooks.fileUploader = [this](SuperTabUploadRequest r) {
      requests.push_back(r);
      answers.emplace_back();
      return answers.back().future();
    };
    controller = std::make_unique<SuperTabController>("t1", "p1", json::object{}, std::move(hooks), loop);
    controller->start();
    loop.runUntilIdle();
    controller->editLocalState().selectedId = "c1";
  }
  SuperTabUploads& uploads() { return controller->uploads(); }
  void answerUpload(size_t i, const std::string& id) {
    answers.at(i).complete(json::object{{"attachment", {{"id", id}}}});
    loop.runUntilIdle();
  }
  size_t commandPosts() {
    size_t n = 0;
    for (const auto& c : swarm.calls) n += c.path == kUploadCommands;
    return n;
  }
};

TEST_F(UploadsTest, ComposerLimits) {
  SuperTabComposerFiles& files = uploads().attachments("c1");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(files.add(fileNamed("f" + std::to_string(i))), std::nullopt);
  EXPECT_EQ(files.add(fileNamed("one too many")), "You can attach up to 10 files.");
  SuperTabComposerFiles& other = uploads().attachments("lead");
  auto big = std::make_shared<SuperTabFile>();
  big->name = "big.bin";
  big->bytes.resize(size_t(SuperTabComposerFiles::kLimitBytes) + 1);
  EXPECT_EQ(other.add(big), "Files can be up to 256 MB.");
  EXPECT_TRUE(other.empty());
}

TEST_F(UploadsTest, ProgressKeepsTheStallWatchAwayAndSilenceEndsIt) {
  auto file = fileNamed("notes.txt");
  uploads().attachments("c1").add(file);
  auto run = uploads().uploadAll("c1");
  loop.runUntilIdle();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].mime, "text/plain");
  EXPECT_EQ(requests[0].tabId, "t1");
  EXPECT_TRUE(uploads().isUploading(file));
  // A report every 100 s for 10 minutes never stalls.
  for (int step = 1; step <= 6; ++step) {
    loop.advance(100s);
    requests[0].onProgress(step / 10.0);
    EXPECT_EQ(uploads().uploadProgress(file), step / 10.0);
  }
  EXPECT_FALSE(run.isComplete());
  EXPECT_FALSE(requests[0].cancel->isCancelled());
  // Then 120 s of silence.
  loop.advance(119s);
  EXPECT_FALSE(run.isComplete());
  loop.advance(1s);
  loop.runUntilIdle();
  ASSERT_TRUE(run.isComplete());
  EXPECT_FALSE(run.value());
  EXPECT_TRUE(requests[0].cancel->isCancelled());
  EXPECT_EQ(uploads().uploadError("c1"), "The upload stopped moving. Try again.");
  EXPECT_EQ(controller->sender().composerError("c1"), "The upload stopped moving. Try again.");
  EXPECT_FALSE(uploads().uploading());
  EXPECT_EQ(uploads().uploadProgress(file), std::nullopt);
}

TEST_F(UploadsTest, AFinishedUploadLeavesNoWatchBehind) {
  auto file = fileNamed("a.png");
  uploads().attachments("c1").add(file);
  auto run = uploads().uploadAll("c1");
  loop.runUntilIdle();
  answerUpload(0, "att-1");
  ASSERT_TRUE(run.value());
  EXPECT_EQ(*run.value(), std::vector<std::string>{"att-1"});
  loop.advance(10min);
  EXPECT_FALSE(requests[0].cancel->isCancelled());
}

TEST_F(UploadsTest, UploadErrors) {
  struct Case {
    const char* name;
    size_t files;
    std::function<void(Completer<json::object>&)> answer;
    const char* error;
  };
  const Case cases[] = {
      {"Swarm failure", 1,
       [](Completer<json::object>& c) { c.fail(SuperTabFailure("FORBIDDEN", "You can’t send files in this conversation.", 403)); },
       "You can’t send files in this conversation."},
      {"no attachment", 1, [](Completer<json::object>& c) { c.complete(json::object{}); },
       "Could not upload the file. Try again."},
      {"other error, two files", 2, [](Completer<json::object>& c) { c.fail(std::runtime_error("disk")); },
       "Could not upload the files. Try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uploads().forget("c1");
    requests.clear();
    answers.clear();
    for (size_t i = 0; i < c.files; ++i) uploads().attachments("c1").add(fileNamed("f" + std::to_string(i)));
    auto run = uploads().uploadAll("c1");
    loop.runUntilIdle();
    c.answer(answers.at(0));
    loop.runUntilIdle();
    ASSERT_TRUE(run.isComplete());
    EXPECT_FALSE(run.value());
    EXPECT_EQ(uploads().uploadError("c1"), c.error);
  }
}

TEST_F(UploadsTest, ARetryReusesUploadedIdsUntilAnAttachmentRefusal) {
  auto first = fileNamed("a.txt");
  auto second = fileNamed("b.txt");
  uploads().attachments("c1").add(first);
  uploads().attachments("c1").add(second);
  controller->sender().setDraft("c1", "two files");
  swarm.fail(kUploadCommands, SuperTabFailure("ATTACHMENT_TOO_LARGE", "Files can be up to 256 MB.", 413));
  swarm.answer(kUploadCommands, json::object{});
  // The first attempt uploads the first file, then the second fails.
  auto sent = controller->sender().send();
  loop.runUntilIdle();
  answerUpload(0, "att-a");
  answers.at(1).fail(SuperTabFailure("UPLOAD_FAILED", "Could not upload b.txt. Try again."));
  loop.runUntilIdle();
  EXPECT_FALSE(sent.value());
  EXPECT_EQ(commandPosts(), 0u);
  // The next uploads only the second, and posts the ids in list order.
  sent = controller->sender().send();
  loop.runUntilIdle();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].file, second);
  answerUpload(2, "att-b");
  ASSERT_EQ(commandPosts(), 1u);
  EXPECT_EQ(swarm.calls.back().body->at("command").at("attachmentIds"), json::parse(R"(["att-a","att-b"])"));
  EXPECT_FALSE(sent.value());
  // The refusal named attachments: every file is uploaded again.
  controller->sender().setDraft("c1", "two files");
  sent = controller->sender().send();
  loop.runUntilIdle();
  EXPECT_EQ(requests.size(), 4u);
  answerUpload(3, "att-a2");
  answerUpload(4, "att-b2");
  ASSERT_TRUE(sent.value());
  // The confirmed send takes its files out of the composer.
  EXPECT_TRUE(uploads().attachments("c1").empty());
}

TEST_F(UploadsTest, RemovingAFileGivesTheUploadUpAddingDoesNot) {
  auto first = fileNamed("a.txt");
  uploads().attachments("c1").add(first);
  controller->sender().setDraft("c1", "files");
  auto sent = controller->sender().send();
  loop.runUntilIdle();
  uploads().attachments("c1").add(fileNamed("late.txt"));
  EXPECT_TRUE(uploads().uploading());
  EXPECT_FALSE(controller->sender().canQueueText());
  uploads().attachments("c1").remove(first);
  loop.runUntilIdle();
  EXPECT_FALSE(uploads().uploading());
  EXPECT_FALSE(uploads().isUploading(first));
  EXPECT_TRUE(requests[0].cancel->isCancelled());
  ASSERT_TRUE(sent.isComplete());
  EXPECT_FALSE(sent.value());
  EXPECT_EQ(uploads().uploadError("c1"), std::nullopt);
}

TEST(SuperTabMimeTest, NamesGiveTypes) {
  EXPECT_EQ(superTabMimeForName("a.PNG"), "image/png");
  EXPECT_EQ(superTabMimeForName("notes"), "application/octet-stream");
  EXPECT_EQ(superTabMimeForName("x."), "application/octet-stream");
  EXPECT_EQ(superTabMimeForName("r.pdf"), "application/pdf");
}

}  // namespace
}  // namespace corvane
