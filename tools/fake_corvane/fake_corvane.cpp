// fake_corvane: answers the command lines the application gives the corvane
// tool from a script, and records its argv and everything read from stdin.
//
// FAKE_CORVANE_SCRIPT names a JSON object keyed by command ("login",
// "auth status", "link connect", ...); each value is {"steps": [...],
// "exit": n}. FAKE_CORVANE_RECORD names a file to which one JSON object per
// line is appended: {"pid", "argv"} at start, {"pid", "stdin"} per read.
// Steps: {"out": text}, {"err": text}, {"outJson": value}, {"outHex": hex},
// {"sleepMs": n}, {"readLine": true}, {"readAll": true}, {"exit": n},
// {"ignoreTerm": true}, {"ask": {"yes": [steps], "no": [steps]}}.
#include <signal.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace json = boost::json;

namespace {

std::vector<std::string> gArgs;

void record(json::object entry) {
  const char* path = std::getenv("FAKE_CORVANE_RECORD");
  if (!path || !*path) return;
  json::object line;
  line["pid"] = static_cast<int64_t>(getpid());
  for (auto& kv : entry) line[kv.key()] = kv.value();
  std::ofstream f(path, std::ios::app);
  f << json::serialize(line) << "\n";
}

bool hasFlag(const std::string& flag) {
  for (const auto& a : gArgs) {
    if (a == flag) return true;
  }
  return false;
}

std::string commandKey() {
  if (gArgs.empty()) return "";
  static const std::set<std::string> grouped = {"auth", "link", "remote-password", "logs"};
  if (grouped.count(gArgs[0]) && gArgs.size() > 1) return gArgs[0] + " " + gArgs[1];
  return gArgs[0];
}

std::string readLine() {
  std::string line;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  json::object e;
  e["stdin"] = line + (c == '\n' ? "\n" : "");
  record(e);
  return line;
}

void writeLine(FILE* to, const std::string& text) {
  std::fputs(text.c_str(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

json::object outJson(json::object o) {
  json::object step;
  step["outJson"] = std::move(o);
  return step;
}

// What the tool does when the script names no steps for a command.
json::object defaultScript(const std::string& key) {
  json::array steps;
  if (key == "login") {
    steps.push_back(outJson({{"type", "waiting"}, {"message", "Waiting for you to sign in…"}}));
    if (hasFlag("--code")) {
      steps.push_back(outJson({{"type", "code"}, {"code", "ABCD-1234"}, {"expiresIn", 300}}));
    } else if (hasFlag("--qr")) {
      steps.push_back(outJson({{"type", "qr"}, {"url", "https://example.test/qr"}, {"expiresIn", 300}}));
    } else {
      steps.push_back(outJson({{"type", "authorize_url"}, {"url", "https://example.test/authorize"}}));
    }
    if (hasFlag("--code") || hasFlag("--qr")) {
      steps.push_back(outJson({{"type", "confirm"}, {"email", "user@example.test"}}));
      json::object ask;
      ask["yes"] = json::array{outJson({{"type", "result"}, {"status", "success"}})};
      ask["no"] = json::array{outJson({{"type", "result"}, {"status", "error"}, {"code", "DECLINED"},
                                       {"message", "Sign-in was declined."}})};
      steps.push_back(json::object{{"ask", ask}});
    } else {
      steps.push_back(outJson({{"type", "result"}, {"status", "success"}}));
    }
  } else if (key == "auth status") {
    steps.push_back(outJson({{"loggedIn", true}, {"machineId", "machine-local"}}));
  } else if (key == "link connect") {
    steps.push_back(json::object{{"readLine", true}});
    steps.push_back(outJson({{"stage", "connecting"}}));
    steps.push_back(outJson({{"ok", true}, {"machineId", gArgs.size() > 2 ? gArgs[2] : ""}}));
  } else if (key == "remote-password status") {
    steps.push_back(outJson({{"hasPassword", false}}));
  } else if (key == "remote-password set") {
    steps.push_back(json::object{{"readLine", true}});
    steps.push_back(outJson({{"ok", true}, {"fingerprint", "ab:cd:ef"}}));
  } else if (key == "remote-password clear") {
    steps.push_back(outJson({{"ok", true}}));
  } else if (key == "logs export") {
    steps.push_back(outJson({{"path", "/tmp/corvane-logs.zip"}}));
  }
  return {{"steps", steps}, {"exit", 0}};
}

std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void runSteps(const json::array& steps) {
  for (const auto& v : steps) {
    const json::object& s = v.as_object();
    if (auto* p = s.if_contains("out")) writeLine(stdout, std::string(p->as_string()));
    if (auto* p = s.if_contains("err")) writeLine(stderr, std::string(p->as_string()));
    if (auto* p = s.if_contains("outJson")) writeLine(stdout, json::serialize(*p));
    if (auto* p = s.if_contains("outHex")) {
      std::string bytes = fromHex(std::string(p->as_string()));
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      std::fflush(stdout);
    }
    if (auto* p = s.if_contains("sleepMs")) std::this_thread::sleep_for(std::chrono::milliseconds(p->to_number<int64_t>()));
    if (s.contains("readLine")) readLine();
    if (s.contains("readAll")) {
      std::stringstream all;
      all << std::cin.rdbuf();
      json::object e;
      e["stdin"] = all.str();
      e["eof"] = true;
      record(e);
    }
    if (s.contains("ignoreTerm")) {
      ::signal(SIGTERM, SIG_IGN);
      record({{"ignoringTerm", true}});
    }
    if (auto* p = s.if_contains("ask")) {
      std::string answer = readLine();
      const json::object& branches = p->as_object();
      const char* branch = answer == "yes" ? "yes" : "no";
      if (auto* b = branches.if_contains(branch)) runSteps(b->as_array());
    }
    if (auto* p = s.if_contains("exit")) std::exit(static_cast<int>(p->to_number<int64_t>()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) gArgs.emplace_back(argv[i]);
  json::array args;
  for (const auto& a : gArgs) args.emplace_back(a);
  record({{"argv", args}});

  std::string key = commandKey();
  json::object script = defaultScript(key);
  if (const char* path = std::getenv("FAKE_CORVANE_SCRIPT"); path && *path) {
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    if (!text.str().empty()) {
      json::object all = json::parse(text.str()).as_object();
      if (auto* mine = all.if_contains(key)) script = mine->as_object();
    }
  }
  if (auto* steps = script.if_contains("steps")) runSteps(steps->as_array());
  int code = 0;
  if (auto* e = script.if_contains("exit")) code = static_cast<int>(e->to_number<int64_t>());
  return code;
}
