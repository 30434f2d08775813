#include "app/core/machine.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace corvane {
namespace {

namespace json = boost::json;

Machine readMachine(const char* text) { return Machine::fromJson(json::parse(text).as_object()); }

TEST(Machine, ReadsTheListingsFields) {
  Machine m = readMachine(R"({"machineId":"m1","authMode":"remote","name":"Desk","shared":true,"ownerName":"Ann",
    "status":"online","sessionKind":"team","computerId":null,
    "share":{"ownerEmail":"ann@example.invalid","added":true},
    "shares":[{"id":"s1","agentId":"a1","name":"fixer","engine":"claude","expiresAt":"2026-03-01T09:30:00Z"}]})");
  EXPECT_EQ(m.machineId, "m1");
  EXPECT_EQ(m.apiKey, "");
  EXPECT_EQ(m.computerId, std::nullopt);
  EXPECT_EQ(m.authMode, MachineAuthMode::remote);
  EXPECT_TRUE(m.shared);
  ASSERT_TRUE(m.share);
  EXPECT_TRUE(m.share->added);
  EXPECT_EQ(m.share->owner(), "ann@example.invalid");
  ASSERT_EQ(m.shares.size(), 1u);
  EXPECT_EQ(m.shares[0].engine, "claude");
  EXPECT_EQ(m.shares[0].ownerPublicKey, std::nullopt);
}

TEST(Machine, LenientValues) {
  struct Case {
    const char* json;
    MachineAuthMode authMode;
    bool shared;
    bool hasShare;
    bool added;
  };
  const Case cases[] = {
      {R"({"machineId":"m"})", MachineAuthMode::managed, false, false, false},
      {R"({"machineId":"m","authMode":"Remote"})", MachineAuthMode::managed, false, false, false},
      {R"({"machineId":"m","authMode":7,"shared":"true"})", MachineAuthMode::managed, false, false, false},
      {R"({"machineId":"m","authMode":"provider","share":"yes"})", MachineAuthMode::provider, false, false, false},
      {R"({"machineId":"m","share":{"added":"true"}})", MachineAuthMode::managed, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Machine m = readMachine(c.json);
    EXPECT_EQ(m.authMode, c.authMode);
    EXPECT_EQ(m.shared, c.shared);
    EXPECT_EQ(m.share.has_value(), c.hasShare);
    if (m.share) {
      EXPECT_EQ(m.share->added, c.added);
    }
  }
}

TEST(Machine, MalformedRecordsFailWhole) {
  const char* bad[] = {
      R"({})",
      R"({"machineId":5})",
      R"({"machineId":"m","name":3})",
      R"({"machineId":"m","shares":{}})",
      R"({"machineId":"m","shares":["x"]})",
      R"({"machineId":"m","shares":[{"id":"s","agentId":"a","expiresAt":"2026-03-01T09:30:00Z"}]})",
      R"({"machineId":"m","shares":[{"id":"s","agentId":"a","name":"n","expiresAt":"soon"}]})",
      R"({"machineId":"m","share":{"ownerName":1}})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(readMachine(text), MachineReadError);
  }
}

TEST(Machine, DisplayName) {
  struct Case {
    const char* json;
    const char* shown;
  };
  const Case cases[] = {
      {R"({"machineId":"abcdef0123456789"})", "machine-abcdef01"},
      {R"({"machineId":"abc"})", "machine-abc"},
      {R"({"machineId":"abcdef0123456789","name":""})", "machine-abcdef01"},
      {R"({"machineId":"abc","name":"Laptop"})", "Laptop"},
  };
  for (const auto& c : cases) EXPECT_EQ(readMachine(c.json).displayName(), c.shown) << c.json;
}

}  // namespace
}  // namespace corvane
