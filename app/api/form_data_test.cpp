#include "app/api/form_data.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(FormData, EncodesFieldsAndFilesInOrder) {
  FormData form;
  form.addField("kind", "image");
  form.addFile("file", "shot.png", "image/png", "PNG");
  FormData::Encoded e = form.encode();
  EXPECT_EQ(e.contentType, "multipart/form-data; boundary=corvane-form-boundary-0");
  EXPECT_EQ(e.body,
            "--corvane-form-boundary-0\r\n"
            "content-disposition: form-data; name=\"kind\"\r\n\r\n"
            "image\r\n"
            "--corvane-form-boundary-0\r\n"
            "content-disposition: form-data; name=\"file\"; filename=\"shot.png\"\r\n"
            "content-type: image/png\r\n\r\n"
            "PNG\r\n"
            "--corvane-form-boundary-0--\r\n");
}

TEST(FormData, HostileNamesAndContentsStayInTheirPart) {
  FormData form;
  form.addFile("f\"ile", "a\r\nx-evil: 1.txt", "", "--corvane-form-boundary-0 inside");
  FormData::Encoded e = form.encode();
  EXPECT_EQ(e.contentType, "multipart/form-data; boundary=corvane-form-boundary-1");
  EXPECT_NE(e.body.find("name=\"f%22ile\"; filename=\"a%0D%0Ax-evil: 1.txt\"\r\n"), std::string::npos);
  EXPECT_NE(e.body.find("content-type: application/octet-stream\r\n"), std::string::npos);
  EXPECT_THROW(form.addFile("f", "a", "text/plain\r\nx-evil: 1", ""), std::invalid_argument);
}

}  // namespace
}  // namespace corvane
