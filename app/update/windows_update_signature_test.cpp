#include "app/update/windows_update_signature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "app/update/update_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace update_test;
namespace json = boost::json;

const char* const kPublisher = "CN=Corvane Labs, O=Corvane Labs, C=GB";

json::object signer(const std::string& status, const std::string& subject = kPublisher, const std::string& path = "") {
  json::object o{{"status", status}, {"subject", subject}, {"identity", "1.3.6.1.4.1.311.97.5"}};
  if (!path.empty()) o["path"] = path;
  return o;
}

json::object goodReport() {
  return {{"running", signer("Valid")},
          {"runningFolder", json::array{signer("Valid", "CN=Runtime Maker", "runtime.dll")}},
          {"files", json::array{signer("Valid", kPublisher, "corvane-desktop.exe"),
                                signer("Valid", "CN=Runtime Maker", "runtime.dll"),
                                signer("Valid", kPublisher, "Corvane.exe")}},
          {"catalog", {{"status", "Valid"}, {"signer", signer("Valid")}}},
          {"stagedVersion", "1.4.13+432"}};
}

TEST(WindowsUpdateSignature, JudgesTheReport) {
  struct Case {
    const char* what;
    std::function<void(json::object&)> change;
    std::optional<std::string> reason;
  } cases[] = {
      {"good, build suffix dropped", nullptr, std::nullopt},
      {"running not signed", [](json::object& r) { r["running"] = signer("NotSigned", ""); }, std::nullopt},
      {"running signature broken", [](json::object& r) { r["running"] = signer("HashMismatch"); },
       "the running corvane-desktop.exe signature is HashMismatch"},
      {"launcher by another certificate",
       [](json::object& r) { r["files"].as_array()[2] = signer("Valid", "CN=Someone Else", "Corvane.exe"); },
       "Corvane.exe is signed by CN=Someone Else"},
      {"library by an unrelated signer",
       [](json::object& r) { r["files"].as_array()[1] = signer("Valid", "CN=Unrelated", "runtime.dll"); },
       "runtime.dll is signed by CN=Unrelated"},
      {"unsigned library", [](json::object& r) { r["files"].as_array()[1] = signer("NotSigned", "", "runtime.dll"); },
       "runtime.dll signature is NotSigned"},
      {"no desktop program", [](json::object& r) { r["files"].as_array().erase(r["files"].as_array().begin()); },
       "the update has no corvane-desktop.exe"},
      {"no catalog", [](json::object& r) { r["catalog"] = nullptr; }, "the update has no file catalog"},
      {"changed file in the catalog", [](json::object& r) { r["catalog"].as_object()["status"] = "ValidationFailed"; },
       "the file catalog check says ValidationFailed"},
      {"catalog by someone else",
       [](json::object& r) { r["catalog"].as_object()["signer"] = signer("Valid", "CN=Someone Else"); },
       "the file catalog is signed by \"CN=Someone Else\" (Valid)"},
      {"other product version", [](json::object& r) { r["stagedVersion"] = "1.4.12"; },
       "the update is Corvane 1.4.12, not 1.4.13"},
      {"no product version", [](json::object& r) { r.erase("stagedVersion"); },
       "the update is Corvane (no version), not 1.4.13"},
  };
  for (const Case& c : cases) {
    json::object r = goodReport();
    if (c.change) c.change(r);
    EXPECT_EQ(windowsUpdateRefusal(readWindowsSignatureReportJson(r), "1.4.13"), c.reason) << c.what;
  }
}

TEST(WindowsUpdateSignature, ReadsReportsLeniently) {
  // A single object for an array, missing fields, a repeated path.
  auto r = readWindowsSignatureReportJson(json::parse(
      R"({"running":{"status":"Valid"},"files":{"path":"a.dll","status":"Valid"},)"
      R"("runningFolder":[{"path":"x.dll","status":"NotSigned"},{"path":"x.dll","status":"Valid","subject":null}]})"));
  EXPECT_EQ(r.running.status, "Valid");
  EXPECT_EQ(r.running.subject, "");
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].first, "a.dll");
  ASSERT_EQ(r.runningFolder.size(), 1u);
  EXPECT_EQ(r.runningFolder[0].second.status, "Valid");
  EXPECT_FALSE(r.catalog);
  EXPECT_THROW(readWindowsSignatureReportJson(json::parse(R"({"files":[{"status":"Valid"}]})")), std::runtime_error);
}

TEST(WindowsUpdateSignature, PublisherNamesAndPowerShellPaths) {
  struct Name {
    const char* subject;
    const char* name;
  } names[] = {{"CN=Corvane Labs, O=Corvane Labs", "Corvane Labs"},
               {"O=Org, CN=\"Corvane, Inc.\", C=GB", "\"Corvane, Inc.\""},
               {"O=Only An Org", "O=Only An Org"}};
  for (const Name& n : names) EXPECT_EQ((WindowsSigner{"Valid", n.subject, ""}.name()), n.name) << n.subject;

  EXPECT_EQ(windowsPowerShellPath({{"SystemRoot", "D:\\Win"}}), "D:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_EQ(windowsPowerShellPath({{"SYSTEMROOT", ""}}), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");

  auto args = encodedPowerShellArguments("Write-Output 'hi'");
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[4], "-EncodedCommand");
  std::string decoded(args[5].size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                          reinterpret_cast<const unsigned char*>(args[5].data()), static_cast<int>(args[5].size()));
  decoded.resize(static_cast<size_t>(n));
  std::string utf16;
  for (char ch : std::string("Write-Output 'hi'")) utf16 += std::string{ch, '\0'};
  EXPECT_EQ(decoded.substr(0, utf16.size()), utf16);
}

struct FakePowerShell {
  FakeLoop loop;
  TempDir dir;
  std::string program = dir / "powershell";
  std::vector<std::string> debug;
  WindowsSignatureRunner runner() {
    WindowsSignatureRunner r;
    r.powerShell = program;
    r.debugLine = [this](const std::string& l) { debug.push_back(l); };
    return r;
  }
};

TEST(WindowsUpdateSignature, RunsTheScriptAndFailsClosed) {
  struct Case {
    const char* what;
    std::string out;
    std::string err;
    int code;
    std::optional<std::string> refusal;
  } cases[] = {
      {"good report with a warning", json::serialize(goodReport()) + "\n", "WARNING: something\n", 0, std::nullopt},
      {"not signed by the publisher",
       [] {
         json::object r = goodReport();
         r["catalog"] = nullptr;
         return json::serialize(r);
       }(),
       "", 0, notFromPublisher("Corvane Labs").what()},
      {"exit code", json::serialize(goodReport()), "boom", 1, kSignerNotChecked},
      {"not JSON", "Get-AuthenticodeSignature: not found", "", 0, kSignerNotChecked},
  };
  for (const Case& c : cases) {
    FakePowerShell f;
    writeFakeProgram(f.program, c.out, c.err, c.code);
    auto checking = verifyWindowsUpdate(f.runner(), "/run/corvane-desktop.exe", "/staged", "/staged/Corvane.exe.new",
                                        "1.4.13");
    ASSERT_TRUE(f.loop.runUntil([&] { return checking.isComplete(); })) << c.what;
    if (c.refusal) {
      try {
        checking.value();
        ADD_FAILURE() << c.what << ": accepted";
      } catch (const UpdateRefused& e) {
        EXPECT_EQ(e.what(), *c.refusal) << c.what;
      }
    } else {
      EXPECT_NO_THROW(checking.value()) << c.what;
    }
    EXPECT_EQ(readText(f.program + ".env"),
              "CORVANE_UPDATE_LAUNCHER=/staged/Corvane.exe.new\nCORVANE_UPDATE_RUNNING=/run/corvane-desktop.exe\n"
              "CORVANE_UPDATE_STAGED=/staged\n")
        << c.what;
    EXPECT_EQ(readText(f.program + ".args").rfind("-NoProfile\n-NonInteractive\n-ExecutionPolicy\nBypass\n-EncodedCommand\n", 0), 0u)
        << c.what;
  }
  FakePowerShell missing;
  auto checking = verifyWindowsUpdate(missing.runner(), "/r", "/s", "/l", "1.4.13");
  ASSERT_TRUE(missing.loop.runUntil([&] { return checking.isComplete(); }));
  EXPECT_THROW(checking.value(), UpdateRefused);
}

}  // namespace
}  // namespace corvane
