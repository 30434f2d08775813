// Names of new project folders: dated names from a label, a short title and
// a slug from a task's first words, and the folder slug of a typed name.
//
//   projectFolderName("Claude", t)                // "claude-2025-03-07-09-05"
//   taskProjectSlug("Fix the login page ...")     // "fix-the-login-page-for-mobile"
//   projectFolderSlug("Café Ünïcode Prøject")     // "Cafe-Unicode-Project"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/logging/log_text.h"

namespace corvane {

// The label lower-cased, runs of other characters than a-z and 0-9 made
// one "-" ("corvane" when nothing is left), then "-YYYY-MM-DD-hh-mm" of the
// local time, with "-ss" too when `withSeconds`.
std::string projectFolderName(std::string_view label, const LocalTime& at, bool withSeconds = false);
// The label part of those names alone ("Claude Code" -> "claude-code").
std::string folderLabelPart(std::string_view label);
// The same, with "-" and `suffix` after the date; when longer than 64
// characters the label part is cut so the whole has exactly 64.
std::string suggestedFolderName(std::string_view label, const LocalTime& at, std::optional<long> suffix = std::nullopt,
                                bool withSeconds = false);
// The first six words of the task's first line (at most 60 characters);
// none without a letter or digit.
std::optional<std::string> taskProjectTitle(std::string_view task);
// The title folded, lower-cased and joined with "-" (at most 48 characters).
std::optional<std::string> taskProjectSlug(std::string_view task);
// A typed name as a folder name of A-Z, a-z, 0-9, ".", "_" and "-" (at most
// 64 characters); none when nothing is left.
std::optional<std::string> projectFolderSlug(std::string_view name);
// Accented Latin letters replaced by their plain forms ("ß" by "ss").
std::string foldDiacritics(std::string_view text);

}  // namespace corvane
