#include "app/device_log/dev_log_records.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace corvane {
namespace {

namespace json = boost::json;

TEST(DevLogHead, FromJson) {
  struct Case {
    const char* json;
    std::optional<DevLogHead> head;
  };
  const Case cases[] = {
      {R"({"seq":0,"hash":"AAAA"})", DevLogHead{0, "AAAA"}},
      {R"({"seq":12,"hash":""})", DevLogHead{12, ""}},
      {R"({"seq":-1,"hash":"AAAA"})", std::nullopt},
      {R"({"seq":1.5,"hash":"AAAA"})", std::nullopt},
      {R"({"seq":"1","hash":"AAAA"})", std::nullopt},
      {R"({"seq":1})", std::nullopt},
      {R"({"seq":1,"hash":2})", std::nullopt},
      {R"([1,"AAAA"])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DevLogHead::fromJson(json::parse(c.json)), c.head) << c.json;
}

TEST(DevLogRecords, JsonKeysInTheirOrder) {
  DevLogEntry entry;
  entry.acct = "acct-1";
  entry.seq = 2;
  EXPECT_EQ(json::serialize(entry.toJson()),
            R"({"v":1,"acct":"acct-1","seq":2,"prev":"","op":"","pub":"","kind":"","machineId":"","label":"","at":0,"signer":"","sig":""})");
  DevAck ack;
  ack.addSeq = 3;
  EXPECT_EQ(json::serialize(ack.toJson()), R"({"v":1,"acct":"","pub":"","addSeq":3,"signer":"","at":0,"sig":""})");
}

}  // namespace
}  // namespace corvane
