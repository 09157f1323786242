// Quick fixes on the diagnostics of a document: each adds a record to the
// info file through a command that the server carries out itself, by an
// edit in the editor when the file is open there, else by writing it. And
// a source action where no info file applies: one made for the packages the
// document loads.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "companion/infofile.hpp"
#include "companion/messages.hpp"
#include "companion/safefile.hpp"
#include "companion/system.hpp"
#include "infofile/packages.hpp"
#include "lsp/checks.hpp"
#include "lsp/docfix.hpp"
#include "lsp/infoedit.hpp"
#include "lsp/project.hpp"
#include "lsp/server.hpp"
#include "lsp/text.hpp"
#include "lsp/uri.hpp"

namespace zorvet {

using nlohmann::json;

namespace {

const char* const add_record = "zorvet.addInfoRecord";
const char* const make_info_file = "zorvet.makeInfoFile";

// key and name make up the record and keep the document's own bytes; title is only shown, so the
// names in it pass through as_utf8.
struct Fix {
    std::string key, name, title;
    bool preferred = false;
};

// Where on its line the token of a finding may stand: the place its range
// was narrowed to, else every place of its text on the line (a few at most).
std::vector<size_t> token_offsets(const Diagnostic& d, std::string_view text,
                                  const std::vector<size_t>& starts) {
    constexpr size_t max_places = 8;
    std::string_view token = d.token;
    while (!token.empty() && token.back() == '\n') token.remove_suffix(1);
    if (token.empty() || d.line >= starts.size()) return {};
    std::string_view line = text_line(text, starts, d.line);
    const size_t at = starts[d.line];
    bool whole = !d.exact &&
                 (d.end_line > d.line || (d.start == 0 && d.end == utf16_units(line, line.size())));
    if (!whole) return {at + byte_offset(line, d.start)};
    std::vector<size_t> offsets;
    for (size_t k = line.find(token); k != std::string_view::npos; k = line.find(token, k + 1)) {
        if (offsets.size() == max_places) return {};
        offsets.push_back(at + k);
    }
    return offsets;
}

// The environment in whose body the token of a finding stands, when that is
// sure: every place of it that the checker reads lies in that body.
std::optional<std::string> environment_of(const std::vector<Place>& places) {
    std::optional<std::string> env;
    for (const Place& p : places) {
        if (p.hidden) continue;
        if (!p.environment || (env && *env != *p.environment)) return std::nullopt;
        env = p.environment;
    }
    return env;
}

// The record that would silence a diagnostic, if one is always right.
std::optional<Fix> fix_for(const Diagnostic& d, const Document& doc,
                           const std::vector<size_t>& starts) {
    if (d.code == "blank-after-command" && !d.token.empty()) {
        return Fix{"blankOK", d.token,
                   "Allow a blank after " + as_utf8(d.token) + " (blankOK in .zorvet)", true};
    }
    if (d.code == "outside-math") {
        std::optional<std::string> env =
            environment_of(places_of(doc.checked, token_offsets(d, doc.checked, starts)));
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

// The innermost workspace folder that holds path; "" for none.
std::string workspace_folder_of(Session& s, const std::string& path) {
    std::lock_guard<std::mutex> hold(s.lock);
    std::string root;
    for (const std::string& f : s.workspace_folders)
        if (is_within(path, f) && (root.empty() || f.size() > root.size())) root = f;
    return root;
}

// Where a record for a document goes.
struct Target {
    std::string info;      // the info file, as the editor names it
    std::string folder;    // its folder with links resolved, where it is written
    std::string open_uri;  // the info file's URI when it is open in the editor
    std::string text;      // then its text there, else what the checker reads of it
    std::string refusal;   // why nothing may be written, for the user
};

Target target_for(Session& s, const std::string& doc_path) {
    Target t;
    t.info = info_path_for(s, doc_path);
    {
        std::lock_guard<std::mutex> hold(s.lock);
        for (const auto& [uri, doc] : s.documents)
            if (doc.path == t.info) {
                t.open_uri = uri;
                t.text = doc.text;
            }
    }
    const std::string root = workspace_folder_of(s, doc_path);
    if (root.empty()) {
        t.refusal = doc_path + " lies outside every workspace folder";
        return t;
    }
    // Links resolved, the info file's folder must still lie in the workspace
    // folder (and in the private folder of a test).
    const std::string folder = parent_folder(t.info);
    t.folder = resolved_path(folder);
    std::string real_root = resolved_path(root);
    std::string fence =
        s.io.private_folder.empty() ? real_root : resolved_path(s.io.private_folder);
    if (t.folder.empty())
        t.refusal = "the folder " + folder + " cannot be found";
    else if (real_root.empty() || !is_within(t.folder, real_root) || fence.empty() ||
             !is_within(t.folder, fence))
        t.refusal = folder + " leads outside the workspace folder " + root;
    else if (!t.open_uri.empty() && !s.apply_edit)
        t.refusal = t.info + " is open in the editor, which takes no edits from the server";
    else if (t.open_uri.empty() && is_link(t.info))
        t.refusal = t.info + " is a symbolic link; the server does not write through links";
    if (t.open_uri.empty()) {
        std::string why;
        read_info_file(t.info, t.text, why);
    }
    return t;
}

// The position just after the last character of text.
json end_of(const std::string& text, Encoding e) {
    size_t line = 0, start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        ++line;
        start = nl + 1;
    }
    std::string_view last = std::string_view(text).substr(start);
    return {{"line", line}, {"character", columns(last, last.size(), e)}};
}

void send_edit(Session& s, const std::string& label, const json& edit) {
    std::string id;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        id = edit_request_prefix + std::to_string(++s.edits_sent);
    }
    send_message(s, {{"jsonrpc", "2.0"},
                     {"id", id},
                     {"method", "workspace/applyEdit"},
                     {"params", {{"label", label}, {"edit", edit}}}});
}

}  // namespace

namespace {

// Code action kinds are dotted: "source" asks for "source.zorvet.x" too,
// and "" for every kind.
bool is_of_kind(std::string_view kind, std::string_view asked) {
    return asked.empty() || kind == asked ||
           (kind.size() > asked.size() && kind.substr(0, asked.size()) == asked &&
            kind[asked.size()] == '.');
}

// A requested range, in UTF-16 columns of the document's text.
struct Span {
    size_t line = 0, start = 0, end_line = 0, end = 0;
};

Span span_of(const json& range, std::string_view text, Encoding e) {
    Span r;
    r.line = range.at("start").at("line").get<size_t>();
    r.start = range.at("start").at("character").get<size_t>();
    r.end_line = range.at("end").at("line").get<size_t>();
    r.end = range.at("end").at("character").get<size_t>();
    if (e != Encoding::utf16) {
        const std::vector<size_t> starts = line_starts(text);
        r.start = to_utf16(text_line(text, starts, r.line), r.start, e);
        r.end = to_utf16(text_line(text, starts, r.end_line), r.end, e);
    }
    if (std::pair(r.end_line, r.end) < std::pair(r.line, r.start)) {
        std::swap(r.line, r.end_line);
        std::swap(r.start, r.end);
    }
    return r;
}

// Whether a diagnostic's range meets the requested one; touching counts, so
// that a cursor just after a token has its fixes.
bool meets(const Diagnostic& d, const Span& r) {
    return !(std::pair(d.end_line, d.end) < std::pair(r.line, r.start) ||
             std::pair(r.end_line, r.end) < std::pair(d.line, d.start));
}

// The diagnostics whose fixes are asked for: those that a selection meets;
// for a cursor (an empty range), those under it, else those of its line, as
// editors ask with the cursor anywhere on the line.
std::vector<bool> asked_for(const std::vector<Diagnostic>& list, const Span& r) {
    std::vector<bool> chosen(list.size());
    bool any = false;
    for (size_t k = 0; k < list.size(); ++k) any |= chosen[k] = meets(list[k], r);
    if (!any && r.line == r.end_line && r.start == r.end)
        for (size_t k = 0; k < list.size(); ++k) chosen[k] = list[k].line == r.line;
    return chosen;
}

// Edits of the info file's own faults that are always right: a keyword
// spelt in another case, and an environment written without "\begin{...}".
json info_file_fixes(const Document& doc, const Span& asked, Encoding e) {
    static const char* const keywords[] = {"blankOK", "mathenv", "skipenv", "mathpar", "skippar"};
    json actions = json::array();
    const std::vector<bool> chosen = asked_for(doc.diagnostics, asked);
    for (size_t k = 0; k < doc.diagnostics.size(); ++k) {
        const Diagnostic& d = doc.diagnostics[k];
        if (!chosen[k] || d.token.empty()) continue;
        std::string_view line = text_line(doc.checked, d.line);
        std::string replacement;
        size_t from = 0, to = 0;
        if (d.code == "info-unknown-key") {
            for (const char* k : keywords) {
                std::string_view word = k;
                bool same = word.size() == d.token.size();
                for (size_t i = 0; same && i < word.size(); ++i)
                    same = (word[i] | 0x20) == (d.token[i] | 0x20);
                if (same) replacement = word;
            }
            from = 0;
            to = d.token.size();  // the key field opens the line
        } else if (d.code == "info-not-environment" && d.token.size() > 1 &&
                   d.token.substr(0, 6) != R"(\begin)" && d.start != 0) {
            replacement = R"(\begin{)" + d.token.substr(1) + "}";
            from = byte_offset(line, d.start);
            to = byte_offset(line, d.end);
        }
        if (replacement.empty() || line.substr(from, to - from) != d.token) continue;
        json range = {{"start", {{"line", d.line}, {"character", columns(line, from, e)}}},
                      {"end", {{"line", d.line}, {"character", columns(line, to, e)}}}};
        actions.push_back({
            {"title", "Write " + as_utf8(replacement)},
            {"kind", "quickfix"},
            {"isPreferred", true},
            {"diagnostics", {diagnostic_json(d, doc.checked, e)}},
            {"edit", {{"changes", {{doc.uri, {{{"range", range}, {"newText", replacement}}}}}}}},
        });
    }
    return actions;
}

// The fixes that edit the document, for its chosen diagnostics; none while
// the editor's text differs from the text checked.
json document_fix_actions(const Document& doc, const std::vector<bool>& chosen,
                          const std::vector<size_t>& starts, Encoding e) {
    json actions = json::array();
    if (doc.on_disk || doc.text != doc.checked) return actions;
    auto position = [&](size_t at) {
        size_t line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                          starts.begin()) -
                      1;
        std::string_view text = text_line(doc.checked, starts, line);
        return json{{"line", line}, {"character", columns(text, at - starts[line], e)}};
    };
    // Each looks at the text: a few for a selection of many findings.
    size_t left = 100;
    for (size_t k = 0; k < doc.diagnostics.size() && left > 0; ++k) {
        if (!chosen[k]) continue;
        --left;
        const Diagnostic& d = doc.diagnostics[k];
        for (const DocumentFix& f : document_fixes(d, doc.diagnostics, doc.checked, starts)) {
            json range = {{"start", position(f.edit.from)}, {"end", position(f.edit.to)}};
            json action = {
                {"title", as_utf8(f.title)},
                {"kind", "quickfix"},
                {"diagnostics", {diagnostic_json(d, doc.checked, e)}},
                {"edit",
                 {{"changes", {{doc.uri, {{{"range", range}, {"newText", f.edit.text}}}}}}}},
            };
            if (f.preferred) action["isPreferred"] = true;
            actions.push_back(action);
        }
    }
    return actions;
}

}  // namespace

json code_actions(Session& s, const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const json& range = params.at("range");
    range.at("start").at("line").get<size_t>();  // of the right shape, whatever else
    range.at("end").at("character").get<size_t>();
    const json context = params.value("context", json::object());
    // The action that makes an info file is a source action: offered when
    // the client asks for those, as editors do from their source menus.
    bool quickfix = true, source = false, workspace = false;
    if (context.contains("only") && context["only"].is_array()) {
        quickfix = workspace = false;
        for (const json& k : context["only"]) {
            if (!k.is_string()) continue;
            const std::string asked = k.get<std::string>();
            quickfix = quickfix || is_of_kind("quickfix", asked);
            source = source || is_of_kind("source", asked);
            workspace = workspace || is_of_kind(check_workspace_kind, asked);
        }
        if (!quickfix && !source && !workspace) return json::array();
    }
    std::vector<std::pair<Diagnostic, Fix>> fixes;
    std::vector<json> shown;  // the diagnostic of each fix, as the client has it
    json edits = json::array();
    std::string path;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.documents.find(uri);
        if (it == s.documents.end()) return json::array();
        // The info file's diagnostics are of its text on disk.
        if (!it->second.is_tex)
            return it->second.changed
                       ? json::array()
                       : info_file_fixes(it->second, span_of(range, it->second.checked, s.encoding),
                                         s.encoding);
        path = it->second.path;
        const std::vector<size_t> starts = line_starts(it->second.checked);
        const std::vector<Diagnostic>& list = it->second.diagnostics;
        const std::vector<bool> chosen =
            asked_for(list, span_of(range, it->second.text, s.encoding));
        for (size_t k = 0; k < list.size(); ++k)
            if (const Diagnostic& d = list[k]; chosen[k])
                if (std::optional<Fix> f = fix_for(d, it->second, starts)) {
                    fixes.emplace_back(d, *f);
                    shown.push_back(diagnostic_json(d, it->second.checked, s.encoding));
                }
        if (quickfix) edits = document_fix_actions(it->second, chosen, starts, s.encoding);
    }
    json actions = json::array();
    // On any document: the command that checks the whole workspace.
    const json check_workspace = {{"title", "Check every .tex file of the workspace"},
                                  {"kind", check_workspace_kind},
                                  {"command",
                                   {{"title", "Check every .tex file of the workspace"},
                                    {"command", check_workspace_command}}}};
    if (workspace) actions.push_back(check_workspace);
    // Where no info file applies yet: one made for the packages it loads.
    if (source && info_folder_of(s, path).empty()) {
        const Target t = target_for(s, path);
        json action = {{"title", "Make " + t.info + " for the packages this document loads"},
                       {"kind", "source"},
                       {"command",
                        {{"title", "Make .zorvet"},
                         {"command", make_info_file},
                         {"arguments", {{{"uri", uri}}}}}}};
        // Its text needs a reading of the whole document: made when chosen.
        if (s.resolve_edit && s.create_files && t.refusal.empty()) {
            action.erase("command");
            action["data"] = {{"make", make_info_file}, {"uri", uri}};
        }
        if (!t.refusal.empty()) {
            if (s.disabled_actions)
                action["disabled"] = {{"reason", t.refusal}};
            else
                action["title"] = action["title"].get<std::string>() + " - " + t.refusal;
        }
        actions.push_back(action);
    }
    actions.insert(actions.end(), edits.begin(), edits.end());
    if (fixes.empty() || !quickfix) return actions;
    const Target target = target_for(s, path);
    const std::string& info = target.info;
    std::vector<std::string> seen;
    for (size_t k = 0; k < fixes.size(); ++k) {
        const Fix& f = fixes[k].second;
        if (std::find(seen.begin(), seen.end(), f.key + " " + f.name) != seen.end()) continue;
        seen.push_back(f.key + " " + f.name);
        json action = {
            {"title", f.title},
            {"kind", "quickfix"},
            {"diagnostics", {shown[k]}},
            {"command",
             {{"title", f.title},
              {"command", add_record},
              {"arguments", {{{"uri", uri}, {"key", f.key}, {"name", f.name}}}}}},
        };
        if (f.preferred) action["isPreferred"] = true;
        AddVerdict verdict = plan_info_record(target.text, f.key, f.name).verdict;
        if (verdict != AddVerdict::add || !target.refusal.empty()) {
            std::string reason =
                "Cannot add it to " + info + ": " +
                (target.refusal.empty() ? verdict_reason(verdict) : target.refusal);
            if (s.disabled_actions)
                action["disabled"] = {{"reason", reason}};
            else
                action["title"] = f.title + " - " + reason;
        }
        actions.push_back(action);
    }
    return actions;
}

namespace {

// Writes an info file made for the packages that the document loads, where
// none applies to it yet.
// With resolving, the edit that makes it, for the client to apply.
json make_info_file_for(Session& s, const std::string& uri, bool resolving = false) {
    std::string doc_path, text;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.documents.find(uri);
        if (it != s.documents.end() && it->second.is_tex) {
            doc_path = it->second.path;
            text = it->second.text;
        }
    }
    if (doc_path.empty())
        throw RequestError{request_failed, "nothing was written: " + uri + " is not open"};
    const Target t = target_for(s, doc_path);
    if (!t.refusal.empty()) throw RequestError{request_failed, "nothing was written: " + t.refusal};
    if (!info_folder_of(s, doc_path).empty() || !t.open_uri.empty() || !is_missing(t.info))
        throw RequestError{request_failed, "nothing was written: " + t.info + " exists"};
    const std::string info = assemble_info_file(loaded_packages(text)).text;
    if ((s.apply_edit || resolving) && s.create_files) {
        const std::string info_uri = path_to_uri(t.info);
        json at = {{"line", 0}, {"character", 0}};
        json create = {{"kind", "create"},
                       {"uri", info_uri},
                       {"options", {{"overwrite", false}, {"ignoreIfExists", true}}}};
        json insert = {{"textDocument", {{"uri", info_uri}, {"version", nullptr}}},
                       {"edits", {{{"range", {{"start", at}, {"end", at}}}, {"newText", info}}}}};
        json edit = {{"documentChanges", {create, insert}}};
        if (resolving) return edit;
        send_edit(s, "Make " + t.info, edit);
        return nullptr;
    }
    if (!s.io.write_files) return nullptr;
    std::string why;
    int fd = open_for_append(t.folder, ".zorvet", why);
    if (fd < 0) throw RequestError{request_failed, "nothing was written: " + why};
    // Made meanwhile by someone else: left as it is.
    std::string had;
    bool fresh = read_at_most(fd, 1, had) && had.empty();
    bool written = fresh && write_all(fd, info);
    int error = errno;
    close(fd);
    if (!fresh) throw RequestError{request_failed, "nothing was written: " + t.info + " exists"};
    if (!written)
        throw RequestError{request_failed, "cannot write " + t.info + ": " + std::strerror(error)};
    std::lock_guard<std::mutex> hold(s.lock);
    recheck_folder(s, parent_folder(t.info));
    return nullptr;
}

}  // namespace

json resolve_code_action(Session& s, const json& params) {
    json action = params;
    const json& data = params.at("data");
    if (data.at("make") != make_info_file)
        throw RequestError{invalid_params, "not a code action of this server"};
    action["edit"] = make_info_file_for(s, data.at("uri").get<std::string>(), true);
    return action;
}

json execute_command(Session& s, const json& params) {
    const std::string command = params.at("command").get<std::string>();
    if (command == check_workspace_command) return check_workspace(s, params);
    if (command == make_info_file)
        return make_info_file_for(s, params.at("arguments").at(0).at("uri").get<std::string>());
    if (command != add_record) throw RequestError{invalid_params, "unknown command " + command};
    const json& arg = params.at("arguments").at(0);
    const std::string uri = arg.at("uri").get<std::string>();
    const std::string key = arg.at("key").get<std::string>();
    const std::string name = arg.at("name").get<std::string>();
    // Only the records of the quick fixes, whatever a client sends.
    if ((key != "blankOK" && key != "mathenv") ||
        plan_info_record("", key, name).verdict == AddVerdict::bad_record)
        throw RequestError{invalid_params,
                           "not a record that a quick fix adds: " + key + " " + name};
    std::string doc_path;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.documents.find(uri);
        if (it != s.documents.end()) doc_path = it->second.path;
    }
    if (doc_path.empty())
        throw RequestError{request_failed, "nothing was written: " + uri + " is not open"};
    const Target t = target_for(s, doc_path);
    if (!t.refusal.empty()) throw RequestError{request_failed, "nothing was written: " + t.refusal};
    const std::string label = "Add " + key + " " + name + " to " + t.info;
    // Open in the editor: the editor changes its copy, which it saves.
    if (!t.open_uri.empty()) {
        InfoAddition plan = plan_info_record(t.text, key, name);
        if (plan.verdict != AddVerdict::add)
            throw RequestError{request_failed, "nothing was added to " + t.info + ": " +
                                                   verdict_reason(plan.verdict)};
        json at = end_of(t.text, s.encoding);
        json edit = {{"range", {{"start", at}, {"end", at}}}, {"newText", plan.text}};
        send_edit(s, label, {{"changes", {{t.open_uri, {edit}}}}});
        return nullptr;
    }
    if (s.apply_edit && s.create_files && is_missing(t.info)) {
        InfoAddition plan = plan_info_record("", key, name);
        const std::string info_uri = path_to_uri(t.info);
        json at = {{"line", 0}, {"character", 0}};
        json create = {{"kind", "create"},
                       {"uri", info_uri},
                       {"options", {{"overwrite", false}, {"ignoreIfExists", true}}}};
        json insert = {
            {"textDocument", {{"uri", info_uri}, {"version", nullptr}}},
            {"edits", {{{"range", {{"start", at}, {"end", at}}}, {"newText", plan.text}}}}};
        send_edit(s, label, {{"documentChanges", {create, insert}}});
        return nullptr;
    }
    if (!s.io.write_files) return nullptr;
    std::string why;
    AddVerdict verdict = add_info_record(t.folder, key, name, why);
    if (!why.empty()) throw RequestError{request_failed, "nothing was written: " + why};
    if (verdict != AddVerdict::add)
        throw RequestError{request_failed,
                           "nothing was added to " + t.info + ": " + verdict_reason(verdict)};
    std::lock_guard<std::mutex> hold(s.lock);
    recheck_folder(s, parent_folder(t.info));
    return nullptr;
}

}  // namespace zorvet
