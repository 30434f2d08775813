#include "app/super_tabs/super_tab_attachment_upload.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "app/api/api_test_support.h"
#include "app/super_tabs/super_tab_transport.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

std::string gunzip(const std::string& packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

HttpResponse replyOf(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

TEST(SuperTabAttachmentUploadTest, GzipIsAnRfc1952Stream) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  std::string packed = superTabGzip(text);
  ASSERT_GE(packed.size(), 18u);
  EXPECT_EQ(uint8_t(packed[0]), 0x1f);
  EXPECT_EQ(uint8_t(packed[1]), 0x8b);
  EXPECT_LT(packed.size(), text.size());
  EXPECT_EQ(gunzip(packed), text);
  EXPECT_EQ(gunzip(superTabGzip("")), "");
}

TEST(SuperTabAttachmentUploadTest, CompressedTypesGoUnpacked) {
  for (const char* mime : {"image/png", "image/jpeg", "image/gif", "image/webp", "application/zip", "application/pdf"}) {
    EXPECT_FALSE(superTabPacks(mime)) << mime;
  }
  EXPECT_TRUE(superTabPacks("text/plain"));
  EXPECT_TRUE(superTabPacks("application/octet-stream"));
}

TEST(SuperTabAttachmentUploadTest, RefusalSentences) {
  struct Case {
    int status;
    const char* body;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {403, R"({"error":{"code":"FORBIDDEN"}})", "FORBIDDEN", "You can’t send files in this conversation."},
      {413, R"({"error":{"code":"ATTACHMENT_TOO_LARGE"}})", "ATTACHMENT_TOO_LARGE", "Files can be up to 256 MB."},
      {400, R"({"error":{"code":"X","message":"Said by the service."}})", "X", "Said by the service."},
      {400, R"({"error":"ODD"})", "ODD", "Could not upload the file (ODD). Try again."},
      {503, "<html>busy</html>", "UPLOAD_FAILED",
       "The Corvane server could not take the file just now. Try again in a minute."},
      {413, "too big", "GATEWAY_REFUSED",
       "The gateway in front of the Corvane server refused this file (status 413), so sending it again won’t help. "
       "Update Corvane, or tell the Corvane team."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    SuperTabFailure f = superTabUploadRefusal(replyOf(c.status, c.body));
    EXPECT_EQ(f.code(), c.code);
    EXPECT_EQ(f.message(), c.message);
    EXPECT_EQ(f.status(), c.status);
  }
}

struct Posted {
  std::string path;
  FormData::Encoded form;
};

class UploadFunctionTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  std::vector<Posted> posts;
  std::vector<HttpResponse> replies;
  std::vector<double> progress;

  SuperTabFileUploader upload() {
    return superTabUploadThrough([this](std::string path, FormData form, PostFormOptions options) {
      posts.push_back({path, form.encode()});
      options.onSendProgress(0, 0);  // no total: not reported
      options.onSendProgress(50, 100);
      options.onSendProgress(100, 100);
      HttpResponse r = replies.at(posts.size() - 1);
      return Future<HttpResponse>::ready(r);
    });
  }
  Future<json::object> send(const std::string& name, const std::string& mime, std::string bytes) {
    SuperTabUploadRequest r;
    r.tabId = "t1";
    r.conversationId = "c1";
    r.name = name;
    r.mime = mime;
    r.file = std::make_shared<SuperTabFile>(SuperTabFile{name, std::move(bytes)});
    r.cancel = std::make_shared<HttpCancelToken>();
    r.onProgress = [this](double f) { progress.push_back(f); };
    Future<json::object> f = upload()(r);
    EXPECT_TRUE(testing::waitUntil(loop, [&] { return f.isComplete(); }));
    return f;
  }
};

TEST_F(UploadFunctionTest, TextIsPackedAndProgressCountsTheBody) {
  replies.push_back(replyOf(200, R"({"success":true,"data":{"attachment":{"id":"a1"}}})"));
  auto f = send("notes.txt", "text/plain", "hello hello hello");
  EXPECT_EQ(f.value().at("attachment").at("id"), "a1");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "/api/super-tabs/t1/attachments");
  EXPECT_NE(posts[0].form.body.find("name=\"contentEncoding\"\r\n\r\ngzip"), std::string::npos);
  EXPECT_EQ(posts[0].form.body.find("hello hello hello"), std::string::npos);
  EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
}

TEST_F(UploadFunctionTest, AnOlderServerGetsTheFileUnpacked) {
  replies.push_back(replyOf(400, R"({"success":false,"error":{"code":"INVALID_ATTACHMENT","message":"No."}})"));
  replies.push_back(replyOf(200, R"({"success":true,"data":{"attachment":{"id":"a2"}}})"));
  auto f = send("notes.txt", "text/plain", "plain words");
  EXPECT_EQ(f.value().at("attachment").at("id"), "a2");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].form.body.find("contentEncoding"), std::string::npos);
  EXPECT_NE(posts[1].form.body.find("plain words"), std::string::npos);
}

TEST_F(UploadFunctionTest, PicturesGoAsTheyAreAndRefusalsFail) {
  replies.push_back(replyOf(403, R"({"success":false,"error":{"code":"FORBIDDEN"}})"));
  auto f = send("a.png", "image/png", "PNGDATA");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0].form.body.find("PNGDATA"), std::string::npos);
  ASSERT_TRUE(f.hasError());
  try {
    f.value();
  } catch (const SuperTabFailure& e) {
    EXPECT_EQ(e.message(), "You can’t send files in this conversation.");
  }
}

TEST_F(UploadFunctionTest, FilesOverTheLimitAreNeverSent) {
  std::string big(size_t(SuperTabComposerFiles::kLimitBytes) + 1, 'x');
  auto f = send("big.bin", "application/octet-stream", std::move(big));
  ASSERT_TRUE(f.hasError());
  EXPECT_TRUE(posts.empty());
}

}  // namespace
}  // namespace corvane
