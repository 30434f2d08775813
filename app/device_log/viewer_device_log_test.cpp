#include "app/device_log/viewer_device_log.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace corvane {
namespace {

const char* const kState =
    R"("state":{"acct":"a","head":{"seq":9,"hash":"h"},"hashes":[],"removed":[],)"
    R"("active":{"k1":{"pub":"k1","kind":"machine","machineId":"m-live","label":"Desk","addedAt":1,"seq":1}}})";

std::optional<boost::json::value> doc(const std::string& text) { return boost::json::parse(text); }

TEST(RemovedMachinesOf, TakesMachineRemovalsNotActiveWithTheirHighestSequence) {
  const std::string removals =
      R"("recent":[{"op":"remove","kind":"machine","machineId":"m-gone","seq":3},)"
      R"({"op":"remove","kind":"machine","machineId":"m-gone","seq":7},)"
      R"({"op":"remove","kind":"viewer","machineId":"m-phone","seq":4},)"
      R"({"op":"add","kind":"machine","machineId":"m-new","seq":5},)"
      R"({"op":"remove","kind":"machine","machineId":"m-live","seq":6},)"
      R"({"op":"remove","kind":"machine","machineId":"m-bad","seq":"8"}],)"
      R"("looseRemoved":[{"op":"remove","kind":"machine","machineId":"m-loose","seq":2},)"
      R"({"op":"remove","kind":"machine","machineId":"m-gone","seq":5}])";
  struct Case {
    const char* name;
    std::optional<boost::json::value> document;
    std::map<std::string, int64_t> removed;
  } cases[] = {
      {"with a state", doc("{" + std::string(kState) + "," + removals + "}"), {{"m-gone", 7}, {"m-loose", 2}}},
      {"without a state", doc("{" + removals + "}"), {}},
      {"a state of another form", doc(R"({"state":{"acct":"a"},)" + removals + "}"), {}},
      {"no document", std::nullopt, {}},
      {"not an object", doc("[1]"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(removedMachinesOf(c.document), c.removed) << c.name;
}

}  // namespace
}  // namespace corvane
