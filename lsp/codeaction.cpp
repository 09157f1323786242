// Quick fixes on the diagnostics of a document: each adds a record to the
// info file through a command that the server carries out itself.
#include <algorithm>
#include <cstdio>

#include "companion/infofile.hpp"
#include "companion/messages.hpp"
#include "lsp/checks.hpp"
#include "lsp/infoedit.hpp"
#include "lsp/server.hpp"
#include "lsp/text.hpp"
#include "lsp/uri.hpp"

namespace zorvet {

using nlohmann::json;

namespace {

// Offers quick fixes for the diagnostics in a requested range and carries out the one the user
// picks. For a TeX document, code_actions turns diagnostics into records and wraps each in this
// command, which comes back to execute_command with the document's URI, the key and the name.
// There the record is checked again, written to the info file and followed by a recheck. For an
// open info file, the fixes are plain text edits that the client applies itself. Both entry points
// hold s.lock only around session data, because finding the info file takes that lock too.
const char* const add_record = "zorvet.addInfoRecord";

// Environments that are math in LaTeX and its common packages: for these
// the mathenv record is the fix to prefer.
bool is_known_math(const std::string& name) {
    // Matched exactly, so starred forms need their own entry. A name not listed still gets its
    // fix, just not marked as preferred.
    static const char* const names[] = {
        "align",    "align*",    "alignat",   "alignat*", "flalign",     "flalign*",    "gather",
        "gather*",  "multline",  "multline*", "eqnarray", "math",        "displaymath", "equation*",
        "xalignat", "xxalignat", "dmath",     "dmath*",   "IEEEeqnarray"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// key and name make up the record and keep the document's own bytes; title is only shown, so the
// names in it pass through as_utf8.
struct Fix {
    std::string key, name, title;
    bool preferred = false;
};

// The record that would silence a diagnostic, if one is always right.
std::optional<Fix> fix_for(const Diagnostic& d, const Document& doc) {
    if (d.code == "blank-after-command" && !d.token.empty()) {
        return Fix{"blankOK", d.token,
                   "Allow a blank after " + as_utf8(d.token) + " (blankOK in .zorvet)", true};
    }
    if (d.code == "outside-math") {
        std::string_view line = text_line(doc.checked, d.line);
        // A diagnostic that covers the whole line or runs past it gives no exact column, so the
        // search for the environment then starts from the line's end.
        bool whole =
            d.end_line > d.line || (d.start == 0 && d.end == utf16_units(line, line.size()));
        // Diagnostic columns count UTF-16 units, while the search works on bytes: after a leading
        // "é" in UTF-8, unit 1 is byte 2.
        size_t col = whole ? line.size() : byte_offset(line, d.start);
        std::optional<std::string> env = enclosing_environment(doc.checked, d.line, col);
        // Outside any environment there is no name to put in a mathenv record, so no fix is
        // offered.
        if (!env) return std::nullopt;
        std::string name = R"(\begin{)" + *env + "}";
        return Fix{"mathenv", name, "Treat " + as_utf8(name) + " as math (mathenv in .zorvet)",
                   is_known_math(*env)};
    }
    return std::nullopt;
}

// The info file a record for the document goes to: the nearest one that
// applies, else a new one beside the document.
std::string info_path_for(Session& s, const std::string& doc_path) {
    // info_folder_of locks s.lock, a plain mutex, so calling this with the lock held would
    // deadlock.
    std::string folder = info_folder_of(s, doc_path);
    if (folder.empty()) folder = parent_folder(doc_path);
    return folder == "/" ? "/.zorvet" : folder + "/.zorvet";
}

// A file that cannot be opened reads as empty, so a record can still be planned for an info file
// that does not exist yet.
std::string read_text(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[4096];
        size_t n;
        // Reading stops once the text is past 10000 bytes, not exactly there: full blocks give
        // 4096, 8192, then 12288, and the loop ends.
        while (text.size() <= 10000 && (n = std::fread(block, 1, sizeof block, f)) > 0)
            text.append(block, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

namespace {

// Edits of the info file's own faults that are always right: a keyword
// spelt in another case, and an environment written without "\begin{...}".
json info_file_fixes(const Document& doc, size_t first, size_t last) {
    static const char* const keywords[] = {"blankOK", "mathenv", "skipenv", "mathpar", "skippar"};
    json actions = json::array();
    for (const Diagnostic& d : doc.diagnostics) {
        // Only the line a diagnostic starts on counts; one that began above the range is left out.
        if (d.line < first || d.line > last || d.token.empty()) continue;
        std::string_view line = text_line(doc.checked, d.line);
        std::string replacement;
        size_t from = 0, to = 0;
        if (d.code == "info-unknown-key") {
            for (const char* k : keywords) {
                std::string_view word = k;
                bool same = word.size() == d.token.size();
                // Setting bit 0x20 folds ASCII case, so 'O' (0x4F) equals 'o' (0x6F). "BLANKok"
                // thus becomes "blankOK", while a word of another length was ruled out before.
                for (size_t i = 0; same && i < word.size(); ++i)
                    same = (word[i] | 0x20) == (d.token[i] | 0x20);
                if (same) replacement = word;
            }
            from = 0;
            to = d.token.size();  // the key field opens the line
        } else if (d.code == "info-not-environment" && d.token.size() > 1 &&
                   d.token.substr(0, 6) != R"(\begin)" && d.start != 0) {
            // The token's first character is dropped, so "\align" becomes "\begin{align}".
            replacement = R"(\begin{)" + d.token.substr(1) + "}";
            from = byte_offset(line, d.start);
            to = byte_offset(line, d.end);
        }
        // The edit is offered only if the checked text really holds the token at that place;
        // otherwise it would overwrite something else.
        if (replacement.empty() || line.substr(from, to - from) != d.token) continue;
        // Back from bytes to UTF-16 units, in which the protocol counts characters.
        json range = {{"start", {{"line", d.line}, {"character", utf16_units(line, from)}}},
                      {"end", {{"line", d.line}, {"character", utf16_units(line, to)}}}};
        actions.push_back({
            {"title", "Write " + as_utf8(replacement)},
            {"kind", "quickfix"},
            {"isPreferred", true},
            {"diagnostics", {diagnostic_json(d)}},
            {"edit", {{"changes", {{doc.uri, {{{"range", range}, {"newText", replacement}}}}}}}},
        });
    }
    return actions;
}

}  // namespace

// A missing URI or range makes at() throw; a URI that is not open gives an empty list.
json code_actions(Session& s, const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    size_t first = params.at("range").at("start").at("line").get<size_t>();
    size_t last = params.at("range").at("end").at("line").get<size_t>();
    const json context = params.value("context", json::object());
    // A client may restrict the kinds it wants: one asking only for "refactor" gets an empty list
    // before any document is looked up.
    if (context.contains("only") && context["only"].is_array()) {
        bool wanted = false;
        for (const json& k : context["only"])
            if (k == "quickfix" || k == "") wanted = true;
        if (!wanted) return json::array();
    }
    // Holds copies, because the document may change or close once the lock is released.
    std::vector<std::pair<Diagnostic, Fix>> fixes;
    std::string path;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.documents.find(uri);
        if (it == s.documents.end()) return json::array();
        // The info file's diagnostics are of its text on disk.
        if (!it->second.is_tex)
            return it->second.changed ? json::array() : info_file_fixes(it->second, first, last);
        path = it->second.path;
        for (const Diagnostic& d : it->second.diagnostics)
            if (d.line >= first && d.line <= last)
                if (std::optional<Fix> f = fix_for(d, it->second)) fixes.emplace_back(d, *f);
    }
    json actions = json::array();
    // Returning here spares a read of the info file when there is nothing to offer.
    if (fixes.empty()) return actions;
    const std::string info = info_path_for(s, path);
    const std::string current = read_text(info);
    std::vector<std::string> seen;
    for (const auto& [d, f] : fixes) {
        // Two blanks after the same command in the range need one record, so only the first
        // diagnostic gets an action.
        if (std::find(seen.begin(), seen.end(), f.key + " " + f.name) != seen.end()) continue;
        seen.push_back(f.key + " " + f.name);
        // execute_command reads these arguments back by the same names, from the first element of
        // the array.
        json action = {
            {"title", f.title},
            {"kind", "quickfix"},
            {"diagnostics", {diagnostic_json(d)}},
            {"command",
             {{"title", f.title},
              {"command", add_record},
              {"arguments", {{{"uri", uri}, {"key", f.key}, {"name", f.name}}}}}},
        };
        if (f.preferred) action["isPreferred"] = true;
        // A dry run against the text read above, to tell the user beforehand; the file may change
        // before the command comes, so execute_command judges the outcome of the real write.
        AddVerdict verdict = plan_info_record(current, f.key, f.name).verdict;
        if (verdict != AddVerdict::add) {
            std::string reason = "Cannot add it to " + info + ": " + verdict_reason(verdict);
            // Clients without support for disabled actions see the reason in the title instead,
            // and the command stays attached.
            if (s.disabled_actions)
                action["disabled"] = {{"reason", reason}};
            else
                action["title"] = f.title + " - " + reason;
        }
        actions.push_back(action);
    }
    return actions;
}

// Returns null on success and throws RequestError when the command, URI or record is refused or
// nothing was added.
json execute_command(Session& s, const json& params) {
    const std::string command = params.at("command").get<std::string>();
    if (command != add_record) throw RequestError{invalid_params, "unknown command " + command};
    const json& arg = params.at("arguments").at(0);
    const std::string uri = arg.at("uri").get<std::string>();
    const std::string key = arg.at("key").get<std::string>();
    const std::string name = arg.at("name").get<std::string>();
    std::optional<std::string> doc_path = uri_to_path(uri);
    if (!doc_path) throw RequestError{invalid_params, uri + " is not a file: URI"};
    // Only the records of the quick fixes, whatever a client sends.
    if ((key != "blankOK" && key != "mathenv") ||
        plan_info_record("", key, name).verdict == AddVerdict::bad_record)
        throw RequestError{invalid_params,
                           "not a record that a quick fix adds: " + key + " " + name};
    // The path is worked out afresh from the document, so a client never names the file to be
    // written.
    const std::string info = info_path_for(s, *doc_path);
    // With writing turned off, as in the language server's fuzz target, the request is still fully
    // checked but leaves the disk alone.
    if (!s.io.write_files) return nullptr;
    std::string why;
    AddVerdict verdict = add_info_record(info, key, name, why);
    // A failure with its own explanation is reported first; the verdict covers records that were
    // turned down.
    if (!why.empty()) throw RequestError{request_failed, why};
    if (verdict != AddVerdict::add)
        throw RequestError{request_failed,
                           "nothing was added to " + info + ": " + verdict_reason(verdict)};
    // Taken only now, since info_path_for locks it itself while recheck_folder needs it held.
    std::lock_guard<std::mutex> hold(s.lock);
    // The new record can change the result of each open document at or below this folder, not just
    // the one the fix came from.
    recheck_folder(s, parent_folder(info));
    return nullptr;
}

}  // namespace zorvet
