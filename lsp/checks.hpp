// Checking documents: the queue with its quiet time after a change, the
// thread that runs the checker as a child for each check, and publishing
// the diagnostics of the document and of its info file.
#pragma once

#include <cstddef>
#include <string>

#include "lsp/session.hpp"

namespace zorvet {

// A document larger than this on disk is not read: its editor's text is checked.
constexpr size_t max_document_bytes = size_t{64} << 20;

// Whether a document is checked: languageId "tex" or "latex", or a name
// ending in ".tex" or ".ltx".
bool is_tex_document(const std::string& language, const std::string& path);

// The checker next to this program, else "zorvet" from PATH.
std::string default_checker();

// The folder that a check of the file at path runs in: that of the nearest
// ".zorvet" up to the workspace folder holding it (or the root), or "" for none.
std::string info_folder_of(Session& s, const std::string& path);

// With s.lock held: the settings for a file or folder: those of the
// innermost workspace folder holding it that has its own, else the
// session's.
const Settings& settings_for(const Session& s, const std::string& path);

void start_checks(Session& s);
void stop_checks(Session& s);

// With s.lock held: check the document after delay_ms, dropping a check
// still waiting for it and stopping one that runs.
void schedule_check(Session& s, Document& doc, int delay_ms);

// With s.lock held: check again every open document at or below folder and
// the info file there.
void recheck_folder(Session& s, const std::string& folder);

// With s.lock held: the failures of what (a document's URI, an info file's
// path) are over: it is gone, or its check went well (checked), which ends
// those of the checker itself too.
void clear_failures(Session& s, const std::string& what, bool checked);

// With s.lock held: check again every open document.
void recheck_all(Session& s);

}  // namespace zorvet
