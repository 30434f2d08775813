#include "app/device_log/dev_log_removal.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace json = boost::json;

DeviceRemovalNotice notice(bool pending, bool self, std::string signerLabel = "Desk", std::string signerFp = "") {
  DeviceRemovalNotice n;
  n.pub = "cHVi";
  n.label = "Phone";
  n.kind = "viewer";
  n.signer = self ? n.pub : "c2ln";
  n.signerLabel = std::move(signerLabel);
  n.signerFingerprint = std::move(signerFp);
  n.signerPending = pending;
  n.selfRemoved = self;
  return n;
}

TEST(DevLogRemovalTest, TheWordsOfEachRemoval) {
  struct Case {
    DeviceRemovalNotice n;
    const char* title;
    const char* sentence;
  };
  const Case cases[] = {
      {notice(false, true), "Device signed out", "Phone signed out of your account."},
      {notice(true, true), "Device signed out", "Phone signed out of your account."},
      {notice(false, false), "Device removed", "Phone was removed from your account by Desk."},
      {notice(false, false, ""), "Device removed", "Phone was removed from your account by another device."},
      {notice(true, false, "Laptop", "AB12·CD34·EF56"), "Removed by a new device",
       "Phone was removed from your account by a new device you haven’t looked at (Laptop · AB12·CD34…)."},
      {notice(true, false, "Laptop", "AB12"), "Removed by a new device",
       "Phone was removed from your account by a new device you haven’t looked at (Laptop · AB12…)."},
      {notice(true, false, "Laptop"), "Removed by a new device",
       "Phone was removed from your account by a new device you haven’t looked at (Laptop)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.n.title(), c.title) << c.sentence;
    EXPECT_EQ(c.n.sentence(), c.sentence);
  }
  EXPECT_TRUE(notice(true, false).red());
  EXPECT_FALSE(notice(true, true).red());
}

TEST(DevLogRemovalTest, ReadsTheEventPayload) {
  DeviceRemovalNotice full = notice(true, false, "Laptop", "AB12");
  full.fingerprint = "fp";
  full.at = 1700000000000;
  EXPECT_EQ(DeviceRemovalNotice::fromJson(full.toJson()), std::optional(full));
  struct Case {
    const char* payload;
    bool read;
  } cases[] = {
      {R"({"pub":"p","label":"","kind":"viewer","fingerprint":"","signer":"s","signerLabel":"","signerFingerprint":""})",
       true},
      {R"({"pub":"p","label":"","kind":"viewer","fingerprint":"","signer":"s","signerLabel":""})", false},
      {R"({"pub":"p","label":null,"kind":"viewer","fingerprint":"","signer":"s","signerLabel":"","signerFingerprint":""})",
       false},
      {R"([])", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceRemovalNotice::fromJson(json::parse(c.payload)).has_value(), c.read) << c.payload;
  auto loose = DeviceRemovalNotice::fromJson(json::parse(
      R"({"pub":"p","label":"","kind":"viewer","fingerprint":"","signer":"s","signerLabel":"","signerFingerprint":"",)"
      R"("signerPending":"true","selfRemoved":1,"at":"5"})"));
  ASSERT_TRUE(loose);
  EXPECT_FALSE(loose->signerPending || loose->selfRemoved);
  EXPECT_EQ(loose->at, 0);
}

}  // namespace
}  // namespace corvane
