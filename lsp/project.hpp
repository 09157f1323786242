// Projects: the files a document reads with \input, \include and \subfile,
// found as TeX finds them and checked too, though not open; the main file
// that a "% !TEX root" line names; and the check of every .tex file of the
// workspace. All of it within stated bounds, each said when hit.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/session.hpp"

namespace zorvet {

constexpr size_t max_project_files = 5000;
constexpr long long max_project_bytes = 200LL << 20;

// What a document says of its project: the names it reads, as written, and
// the main file its "% !TEX root = NAME" line names.
struct ProjectRefs {
    std::vector<std::string> reads;
    std::optional<std::string> root;
};

// The \input, \include and \subfile names of a text, outside comments: in
// braces, or for \input also after a blank ("\input chapter"). Names that
// hold a macro or a parameter ("#1") are left out.
ProjectRefs project_refs(std::string_view text);

// The file a name read from a document in folder stands for: ".tex" added
// when its last part has no extension; "" for a name that cannot be one.
std::string tex_file_of(const std::string& folder, const std::string& name);

// With s.lock held, after the check of the document at path (refs taken
// from the text checked): take up the files it reads and its main file,
// checking those that are new or changed on disk since their last check.
void take_up_project(Session& s, const std::string& path, const ProjectRefs& refs,
                     std::vector<nlohmann::json>& out);

// With s.lock held: a check of the document at uri is over (for the
// progress of the check of the workspace).
void project_checked(Session& s, const std::string& uri, std::vector<nlohmann::json>& out);

// With s.lock held: a document is opened at path; a copy of it checked from
// disk under another URI goes.
void forget_disk_copies(Session& s, const std::string& path, const std::string& uri);

// With s.lock held: the document at path is closed; when it belongs to a
// project it is checked from disk from now on (true), its diagnostics kept.
bool keep_as_project_file(Session& s, const std::string& uri, const std::string& path);

// The command "Check every .tex file of the workspace"; params are those of
// workspace/executeCommand (a workDoneToken among them is used).
inline const char* const check_workspace_command = "zorvet.checkWorkspace";
// The kind of the code action that offers it on any document.
inline const char* const check_workspace_kind = "source.zorvet.checkWorkspace";
nlohmann::json check_workspace(Session& s, const nlohmann::json& params);

}  // namespace zorvet
