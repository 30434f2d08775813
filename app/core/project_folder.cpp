#include "app/core/project_folder.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "app/core/text_units.h"

namespace corvane {

namespace {

std::vector<char32_t> folderCodePoints(std::string_view text) {
  std::vector<char32_t> out;
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int64_t>(text.size());
  for (int64_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(b, i, n, c);
    out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
  }
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  char buf[4];
  int32_t i = 0;
  UBool bad = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), i, 4, static_cast<UChar32>(c), bad);
  if (!bad) out.append(buf, static_cast<std::size_t>(i));
}

bool plainAlnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Runs of characters other than a-z and 0-9 made one "-", then "-" trimmed.
std::string dashedLower(std::string_view lowered) {
  std::string out;
  bool dash = false;
  for (char32_t c : folderCodePoints(lowered)) {
    if (plainAlnum(c)) {
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += static_cast<char>(c);
    } else {
      dash = true;
    }
  }
  return out;
}

std::string twoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string datePart(const LocalTime& t, bool withSeconds) {
  std::string d = std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + "-" +
                  twoDigits(t.hour) + "-" + twoDigits(t.minute);
  if (withSeconds) d += "-" + twoDigits(t.second);
  return d;
}

std::string labelPart(std::string_view label) {
  std::string l = dashedLower(toLowerText(label));
  return l.empty() ? "corvane" : l;
}

const std::unordered_map<char32_t, std::string>& folds() {
  static const std::unordered_map<char32_t, std::string> table = [] {
    const std::pair<const char*, const char*> rows[] = {
        {"a", "àáảãạăằắẳẵặâầấẩẫậäåā"}, {"A", "ÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬÄÅĀ"},
        {"e", "èéẻẽẹêềếểễệëē"},        {"E", "ÈÉẺẼẸÊỀẾỂỄỆËĒ"},
        {"i", "ìíỉĩịïī"},              {"I", "ÌÍỈĨỊÏĪ"},
        {"o", "òóỏõọôồốổỗộơờớởỡợöøō"}, {"O", "ÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢÖØŌ"},
        {"u", "ùúủũụưừứửữựüū"},        {"U", "ÙÚỦŨỤƯỪỨỬỮỰÜŪ"},
        {"y", "ỳýỷỹỵÿ"},               {"Y", "ỲÝỶỸỴŸ"},
        {"d", "đ"},                    {"D", "Đ"},
        {"c", "ç"},                    {"C", "Ç"},
        {"n", "ñ"},                    {"N", "Ñ"},
        {"ss", "ß"},
    };
    std::unordered_map<char32_t, std::string> t;
    for (const auto& [plain, accented] : rows) {
      for (char32_t c : folderCodePoints(accented)) t.emplace(c, plain);
    }
    return t;
  }();
  return table;
}

bool letterOrNumber(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }

}  // namespace

std::string folderLabelPart(std::string_view label) { return labelPart(label); }

std::string projectFolderName(std::string_view label, const LocalTime& at, bool withSeconds) {
  return labelPart(label) + "-" + datePart(at, withSeconds);
}

std::string suggestedFolderName(std::string_view label, const LocalTime& at, std::optional<long> suffix,
                                bool withSeconds) {
  std::string tail = "-" + datePart(at, withSeconds);
  if (suffix) tail += "-" + std::to_string(*suffix);
  std::string head = labelPart(label);
  constexpr std::size_t kMax = 64;
  if (head.size() + tail.size() > kMax) head.resize(tail.size() < kMax ? kMax - tail.size() : 0);
  return head + tail;
}

std::optional<std::string> taskProjectTitle(std::string_view task) {
  std::string_view line = trimWhiteSpace(task);
  if (auto nl = line.find('\n'); nl != std::string_view::npos) line = line.substr(0, nl);
  std::vector<std::string> words;
  std::string word;
  for (char32_t c : folderCodePoints(line)) {
    if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      if (words.size() == 6) break;
    } else {
      appendUtf8(word, c);
    }
  }
  if (!word.empty() && words.size() < 6) words.push_back(std::move(word));
  std::string title;
  for (const auto& w : words) title += (title.empty() ? "" : " ") + w;
  bool meaningful = false;
  for (char32_t c : folderCodePoints(title)) meaningful = meaningful || letterOrNumber(c);
  if (!meaningful) return std::nullopt;
  if (codePointLength(title) >= 61) title = std::string(trimWhiteSpace(cutCodePoints(title, 60)));
  return title;
}

std::optional<std::string> taskProjectSlug(std::string_view task) {
  auto title = taskProjectTitle(task);
  if (!title) return std::nullopt;
  std::string slug = dashedLower(toLowerText(foldDiacritics(*title)));
  if (slug.empty()) return std::nullopt;
  if (slug.size() >= 49) {
    slug.resize(48);
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
  }
  if (slug.empty()) return std::nullopt;
  return slug;
}

std::optional<std::string> projectFolderSlug(std::string_view name) {
  const std::string folded = foldDiacritics(name);
  std::string slug;
  bool space = false;
  for (char32_t c : folderCodePoints(trimWhiteSpace(folded))) {
    if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
      space = true;
      continue;
    }
    if (space) slug += '-';
    space = false;
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    if (kept) slug += static_cast<char>(c);
  }
  const auto edge = [](char c) { return c == '.' || c == '-'; };
  std::size_t b = 0;
  while (b < slug.size() && edge(slug[b])) ++b;
  std::size_t e = slug.size();
  while (e > b && edge(slug[e - 1])) --e;
  slug = slug.substr(b, e - b);
  if (slug.empty()) return std::nullopt;
  if (slug.size() > 64) slug.resize(64);
  return slug;
}

std::string foldDiacritics(std::string_view text) {
  const auto& table = folds();
  std::string out;
  out.reserve(text.size());
  for (char32_t c : folderCodePoints(text)) {
    if (auto it = table.find(c); it != table.end()) {
      out += it->second;
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

}  // namespace corvane
