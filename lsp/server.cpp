/*
 * Runs the language server's session: serve() reads framed JSON-RPC messages one at a time, and
 * handle_message() checks each one and passes it to a handler from one of two tables, for requests
 * or for notifications. The handlers update the Session, above all its documents and settings, and
 * schedule checks, whose outcome reaches the client by other paths than the handler's answer. That
 * state is guarded by s.lock, while outgoing frames have a lock of their own. A session must begin
 * with initialize; after shutdown further requests are refused, and exit ends the loop. Settings
 * are asked of the client by a request, and its answer comes back through the same loop, matched
 * by id.
 */
#include "lsp/server.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "companion/infofile.hpp"
#include "companion/system.hpp"
#include "lsp/checks.hpp"
#include "lsp/project.hpp"
#include "lsp/pull.hpp"
#include "lsp/text.hpp"
#include "lsp/uri.hpp"

#ifndef ZORVET_VERSION
// Reported to the client in the answer to initialize when the build sets no version.
#define ZORVET_VERSION "0"
#endif

namespace zorvet {

using nlohmann::json;

// Writes one message as one frame. The text is made before out_lock is taken, so the lock covers
// the write alone and frames of different senders do not mix. Some callers hold s.lock here
// (find_document, did_close), so the order is s.lock first, then out_lock; taking s.lock while
// holding out_lock could deadlock.
void send_message(Session& s, const json& message) {
    // Text from the documents may hold bytes that are not UTF-8.
    std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    std::lock_guard<std::mutex> hold(s.out_lock);
    s.io.write(make_frame(body));
}

// Builds the message without sending it, so that it can also go into a list that is sent later.
// The types are those of the protocol: 1 is an error, 2 a warning.
nlohmann::json log_json(int type, const std::string& text) {
    return {{"jsonrpc", "2.0"},
            {"method", "window/logMessage"},
            {"params", {{"type", type}, {"message", text}}}};
}

nlohmann::json show_json(int type, const std::string& text) {
    return {{"jsonrpc", "2.0"},
            {"method", "window/showMessage"},
            {"params", {{"type", type}, {"message", text}}}};
}

void log_message(Session& s, int type, const std::string& text) {
    send_message(s, log_json(type, text));
}

namespace {

const std::string command_add_record = "zorvet.addInfoRecord";
const std::string command_make_info = "zorvet.makeInfoFile";

// Runs of blanks give no empty words, and quotes have no meaning: "-a  -b" gives "-a" and "-b",
// and an option argument with a blank in it can only be given through the list form of the
// setting.
std::vector<std::string> split_blanks(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// A value's type, for a message.
std::string a_type(const json& value) {
    // Null does not get this far, since setting() in apply_settings treats it as not given; what
    // is left for the last line is a string.
    if (value.is_object()) return "an object";
    if (value.is_array()) return "a list";
    if (value.is_boolean()) return "a boolean";
    if (value.is_number()) return "a number";
    return "a string";
}

// Settings from {"zorvet": {"path", "options", "timeout"}}, from the same
// keys written "zorvet.path", or from an object that holds them directly.
// A setting of the wrong type or value is refused with a message and the
// old value stays; null counts as not given.
void apply_settings(Session& s, const json& given, const std::string& folder = "") {
    // The caller must not hold s.lock: it is taken below, and a std::mutex cannot be locked twice
    // by one thread. A value that is not an object, such as null for a section the client does not
    // have, changes nothing.
    if (!given.is_object()) return;
    // A copy, since the dotted keys are folded into it. They win over the nested ones: {"zorvet":
    // {"timeout": 5}, "zorvet.timeout": 9} gives 9.
    json z = given.contains("zorvet") && given["zorvet"].is_object() ? given["zorvet"] : given;
    for (const char* key : {"path", "options", "timeout"}) {
        std::string dotted = std::string("zorvet.") + key;
        if (given.contains(dotted)) z[key] = given[dotted];
    }
    // The pointer leads into z, so z must stay unchanged from here on.
    auto setting = [&z](const char* key) -> const json* {
        auto it = z.find(key);
        return it == z.end() || it->is_null() ? nullptr : &*it;
    };
    // Each setting is judged on its own and kept in an optional until the lock is taken, so one
    // refused value does not hold back the others.
    std::vector<std::string> refused;
    std::optional<std::string> checker;
    if (const json* p = setting("path")) {
        if (p->is_string()) {
            // A path with a slash in it is made absolute: "bin/zorvet" with the server in /w
            // becomes "/w/bin/zorvet". A bare name stays as it is.
            std::string path = p->get<std::string>();
            // Checks run in other folders: a relative path is taken from ours.
            if (path.find('/') != std::string::npos && path[0] != '/' && !current_folder().empty())
                path = current_folder() + "/" + path;
            // An empty path is no fault but the way back to the default checker.
            checker = path.empty() ? s.io.default_checker : path;
        } else {
            refused.push_back("zorvet.path must be a string, not " + a_type(*p));
        }
    }
    std::optional<std::vector<std::string>> options;
    if (const json* o = setting("options")) {
        // The words are taken all together or not at all: "-q notes.tex" is refused whole because
        // of "notes.tex". An empty string or list is valid and clears the options.
        std::vector<std::string> words;
        bool typed = o->is_string() || o->is_array();
        if (o->is_string()) words = split_blanks(o->get<std::string>());
        if (o->is_array())
            for (const json& w : *o) {
                // The loop goes on after a value of the wrong type, but typed stays false and that
                // fault is reported before any bad word.
                if (!w.is_string()) typed = false;
                if (w.is_string()) words.push_back(w.get<std::string>());
            }
        // Holds the first bad word only. The size test refuses a lone "-" and also an empty word,
        // so that w[0] is read only when there is one.
        std::string bad;
        // Only option arguments: a word without its dash would be read as a file.
        for (const std::string& w : words)
            if (bad.empty() && (w.size() < 2 || w[0] != '-')) bad = w;
        if (!typed)
            refused.push_back("zorvet.options must be a string or a list of strings, not " +
                              (o->is_array() ? "a list of other values" : a_type(*o)));
        else if (!bad.empty())
            refused.push_back("zorvet.options: " + bad.substr(0, 100) +
                              " is not an option argument");
        else
            options = words;
    }
    std::optional<int> timeout_ms;
    if (const json* t = setting("timeout")) {
        // Any value that is not a number becomes 0 and is refused below together with zero and
        // negative numbers.
        double seconds = t->is_number() ? t->get<double>() : 0;
        // The cap of 86400 seconds, a day, keeps the product at 86400000 at most, which fits an
        // int. At the other end 0.0001 seconds is 0.1 ms and is rounded up to 1.
        if (std::isfinite(seconds) && seconds > 0)
            // Rounded up: a limit, however small, is never none.
            timeout_ms = static_cast<int>(std::ceil(std::fmin(seconds, 86400.0) * 1000.0));
        else
            refused.push_back("zorvet.timeout must be a number of seconds above 0, not " +
                              (t->is_number() ? t->dump() : a_type(*t)));
    }
    std::string fault;
    for (const std::string& r : refused) fault += (fault.empty() ? "" : "; ") + r;
    bool show = false;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // For a folder the entry is made if it is missing; take_settings has by then filled it
        // with the session's settings, so "the old value" of a folder is the session's.
        Settings& to = folder.empty() ? s.settings : s.folder_settings[folder];
        if (checker) to.checker = *checker;
        if (options) to.options = *options;
        if (timeout_ms) to.timeout_ms = *timeout_ms;
        // A message box appears only when the fault differs from that of the call before; a
        // repeated one goes to the log alone. A call without a fault empties settings_fault, so
        // the same fault is shown again if it comes back later.
        show = !fault.empty() && fault != s.settings_fault;
        s.settings_fault = fault;
    }
    // Sent after s.lock is released, so that a slow write to the client does not hold up others
    // who need the session.
    if (!fault.empty()) {
        std::string text = "zorvet-lsp: " + fault + "; the old value stays";
        if (show) send_message(s, show_json(1, text));
        log_message(s, 1, text);
    }
}

// Asks the client for the settings, those of each workspace folder too.
void ask_settings(Session& s) {
    if (!s.ask_settings) return;
    // The session's own item comes first and has no scopeUri; take_settings relies on this order
    // to tell the values apart.
    json items = {{{"section", "zorvet"}}};
    std::string id;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        id = "zorvet-settings-" + std::to_string(++s.settings_asked);
        for (const std::string& f : s.workspace_folders)
            items.push_back({{"scopeUri", path_to_uri(f)}, {"section", "zorvet"}});
        // The folders are kept as they were when asked, so the answer is matched to them even if
        // the workspace has changed in the meantime.
        s.settings_asks[id] = s.workspace_folders;
        // Only the last answer counts; the older ones are not kept for.
        while (s.settings_asks.size() > 1) s.settings_asks.erase(s.settings_asks.begin());
    }
    send_message(s, {{"jsonrpc", "2.0"},
                     {"id", id},
                     {"method", "workspace/configuration"},
                     {"params", {{"items", items}}}});
}

// The client's settings, in the order asked: the session's, then each
// folder's, which start from the session's.
void take_settings(Session& s, const std::string& id, const json& result) {
    std::vector<std::string> folders;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.settings_asks.find(id);
        // An id that is not found belongs to an ask that was answered or replaced by a later one;
        // its values are out of date and are dropped.
        if (it == s.settings_asks.end()) return;
        folders = it->second;
        s.settings_asks.erase(it);
    }
    // Values are matched by place alone, so a wrong count could give one folder the settings of
    // another. With two folders three values are expected.
    if (!result.is_array() || result.size() != folders.size() + 1) {
        log_message(s, 2,
                    "zorvet-lsp: the answer to workspace/configuration is not one value "
                    "for each item asked; the settings stay as they were");
        return;
    }
    apply_settings(s, result[0]);
    // Each folder is first reset to a copy of the session's settings, then its own values are laid
    // over them. A setting the folder leaves out or gives wrongly thus falls back to the
    // session's, and not to what the folder had before. The lock is released in between because
    // apply_settings takes it itself.
    for (size_t k = 0; k < folders.size(); ++k) {
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.folder_settings[folders[k]] = s.settings;
        }
        apply_settings(s, result[k + 1], folders[k]);
    }
    std::lock_guard<std::mutex> hold(s.lock);
    // One recheck after all the values are in, so that documents are not scheduled again for every
    // folder.
    recheck_all(s);
}

// The normalised path of a "file:" URI, so that "sub/../a.tex" finds the
// info file of the folder it is in; "" for other URIs.
std::string path_of(const std::string& uri) {
    std::optional<std::string> p = uri_to_path(uri);
    return p ? normal_path(*p) : "";
}

// The slash is part of the eight characters compared, so "/a/.zorvet" is an info file and
// "/a/b.zorvet" is not.
bool is_info_file(const std::string& path) {
    return path.size() >= 8 && path.compare(path.size() - 8, 8, "/.zorvet") == 0;
}

// Needs s.lock held. A null rootUri and URIs that are not files add nothing, without a message.
void add_workspace_folder(Session& s, const json& uri) {
    if (!uri.is_string()) return;
    std::string path = path_of(uri.get<std::string>());
    if (!path.empty()) s.workspace_folders.push_back(path);
}

// Takes the workspace folders, the client's capabilities and the first settings, and answers with
// what the server offers. Each capability is read in a try of its own: at() throws when a level is
// missing, which leaves that one flag at its default and does not touch the others.
json initialize(Session& s, const json& params) {
    if (s.initialized) throw RequestError{invalid_request, "initialize was already received"};
    const json& caps = params.value("capabilities", json::object());
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // The newest form wins: the list of folders, else rootUri, else rootPath, which is a plain
        // path and not a URI.
        if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
            for (const json& f : params["workspaceFolders"])
                if (f.is_object() && f.contains("uri")) add_workspace_folder(s, f["uri"]);
        } else if (params.contains("rootUri")) {
            add_workspace_folder(s, params["rootUri"]);
        } else if (params.contains("rootPath") && params["rootPath"].is_string()) {
            std::string p = params["rootPath"].get<std::string>();
            if (!p.empty() && p[0] == '/') s.workspace_folders.push_back(normal_path(p));
        }
    }
    try {
        const json& formats = caps.at("textDocument").at("hover").at("contentFormat");
        for (const json& f : formats)
            if (f == "markdown") s.markdown_hover = true;
    } catch (const json::exception&) {
    }
    try {
        for (const json& p :
             caps.at("textDocument").at("codeAction").at("resolveSupport").at("properties"))
            if (p == "edit") s.resolve_edit = true;
    } catch (const json::exception&) {
    }
    try {
        s.disabled_actions =
            caps.at("textDocument").at("codeAction").value("disabledSupport", false);
    } catch (const json::exception&) {
    }
    try {
        const json& workspace = caps.at("workspace");
        // Read before the resource operations, whose absence throws: a client that applies edits
        // but lists no operations still has this one noted.
        s.apply_edit = workspace.value("applyEdit", false);
        for (const json& op : workspace.at("workspaceEdit").at("resourceOperations"))
            if (op == "create") s.create_files = true;
    } catch (const json::exception&) {
    }
    try {
        s.work_done_progress = caps.at("window").value("workDoneProgress", false);
    } catch (const json::exception&) {
    }
    try {
        s.watch_files =
            caps.at("workspace").at("didChangeWatchedFiles").value("dynamicRegistration", false);
    } catch (const json::exception&) {
    }
    // The client's encodings, the one it prefers first; UTF-16 when none of them is ours.
    try {
        for (const json& name : caps.at("general").at("positionEncodings"))
            if (name.is_string())
                if (std::optional<Encoding> e = encoding_named(name.get<std::string>())) {
                    s.encoding = *e;
                    break;
                }
    } catch (const json::exception&) {
    }
    try {
        s.ask_settings = caps.at("workspace").value("configuration", false);
    } catch (const json::exception&) {
    }
    try {
        // The presence of the object is enough, even an empty one. From then on the diagnostics of
        // open documents wait to be pulled and are not sent.
        s.pull = caps.at("textDocument").at("diagnostic").is_object();
    } catch (const json::exception&) {
    }
    try {
        s.refresh_pulls = caps.at("workspace").at("diagnostics").value("refreshSupport", false);
    } catch (const json::exception&) {
    }
    // Outside the block above, since apply_settings takes s.lock itself.
    if (params.contains("initializationOptions"))
        apply_settings(s, params["initializationOptions"]);
    // Set only when all the steps above have passed; until then handle_message refuses every other
    // request.
    s.initialized = true;
    // Here "change": 2 asks for changes as edited ranges, which did_change applies. Saved text is
    // not asked for, because the document already holds it from those changes. A command missing
    // from the list here would not be offered to the client as one it may run.
    return {{"capabilities",
             {{"positionEncoding", encoding_name(s.encoding)},
              {"textDocumentSync",
               {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
              {"hoverProvider", true},
              // A change of an info file changes the diagnostics of other documents.
              {"diagnosticProvider",
               {{"identifier", "zorvet"},
                {"interFileDependencies", true},
                {"workspaceDiagnostics", true}}},
              {"codeActionProvider",
               {{"codeActionKinds", {"quickfix", "source"}}, {"resolveProvider", true}}},
              {"executeCommandProvider",
               {{"commands", {command_add_record, command_make_info, check_workspace_command}}}},
              {"workspace",
               {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}}}},
            {"serverInfo", {{"name", "zorvet-lsp"}, {"version", ZORVET_VERSION}}}};
}

// The protocol lets the server send requests of its own only after initialize is answered, so the
// settings and the file watcher are asked for here and not there.
void initialized(Session& s, const json&) {
    ask_settings(s);
    if (!s.watch_files) return;
    // Edits of an info file outside the editor re-check the documents.
    json watcher = {{"globPattern", "**/.zorvet"}};
    send_message(s, {{"jsonrpc", "2.0"},
                     {"id", "zorvet-watch"},
                     {"method", "client/registerCapability"},
                     {"params",
                      {{"registrations",
                        {{{"id", "zorvet-watch"},
                          {"method", "workspace/didChangeWatchedFiles"},
                          {"registerOptions", {{"watchers", {watcher}}}}}}}}}});
}

// Pulls still held must have their answers before the session ends, so they are answered first.
// The answers are gathered under s.lock and sent without it. Once s.shutdown is set,
// handle_message refuses further requests, and exit counts as orderly.
json shutdown(Session& s, const json&) {
    std::vector<json> out;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        answer_all_pulls(s, out);
    }
    for (const json& m : out) send_message(s, m);
    s.shutdown = true;
    return nullptr;
}

// Setting exit_code is what ends the loop in serve(). It is 0 only when shutdown came before, as
// the protocol asks.
void exit_notification(Session& s, const json&) {
    s.exit_code = s.shutdown ? 0 : 1;
}

// The editor's number of a document's text, when it gives one.
std::optional<long long> version_of(const json& td) {
    auto v = td.find("version");
    if (v == td.end() || !v->is_number_integer()) return std::nullopt;
    return v->get<long long>();
}

// Stores the document and has it checked at once. One that is not a file: URI is not stored, so
// later messages about it end in find_document's "not open" warning.
void did_open(Session& s, const json& params) {
    const json& td = params.at("textDocument");
    std::string uri = td.at("uri").get<std::string>();
    std::string path = path_of(uri);
    if (path.empty()) {
        log_message(s, 2,
                    "zorvet-lsp: " + uri + " is not a file: URI; the document is not checked");
        return;
    }
    Document doc;
    doc.uri = uri;
    doc.path = path;
    doc.language = td.value("languageId", "");
    doc.text = td.at("text").get<std::string>();
    doc.version = version_of(td);
    // An info file is kept as a document like others, but is not treated as TeX even if the editor
    // says that it is.
    doc.is_tex = is_tex_document(doc.language, path) && !is_info_file(path);
    std::lock_guard<std::mutex> hold(s.lock);
    // Must come before the new entry is stored. An entry already there under the same URI is then
    // replaced whole by the assignment.
    forget_disk_copies(s, path, uri);
    Document& d = s.documents[uri] = std::move(doc);
    // Both containers are keyed by the folder of the info file, not by its own path; the
    // notification wakes whoever waits for such work.
    if (is_info_file(path)) {
        s.info_published.erase(parent_folder(path));
        s.pending_info.insert(parent_folder(path));
        s.wake.notify_all();
    }
    schedule_check(s, d, 0);
}

// The byte offset of a protocol position in text.
size_t offset_of(const Session& s, const std::string& text, const json& pos) {
    return text_offset(text, pos.at("line").get<size_t>(), pos.at("character").get<size_t>(),
                       s.encoding);
}

// Needs s.lock held, and the pointer is good only while it is held and the entry is not erased.
// Null means the message is to be dropped; that has already been logged.
Document* find_document(Session& s, const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto it = s.documents.find(uri);
    if (it == s.documents.end()) {
        log_message(s, 2, "zorvet-lsp: " + uri + " is not open; message dropped");
        return nullptr;
    }
    return &it->second;
}

void did_change(Session& s, const json& params) {
    const json& changes = params.at("contentChanges");
    if (!changes.is_array()) throw std::runtime_error("contentChanges is not an array");
    std::lock_guard<std::mutex> hold(s.lock);
    Document* doc = find_document(s, params);
    if (doc == nullptr) return;
    // The edits are made on a copy. If one of them is malformed and throws, the document keeps its
    // old text and version, and handle_message logs the message as dropped.
    std::string text = doc->text;
    // The changes apply in order, each one's positions counting in the text left by those before
    // it. In "abc", replacing characters 0 to 1 by "xy" gives "xybc", and a second change at 2 to
    // 3 then meets the "b".
    for (const json& c : changes) {
        if (c.contains("range")) {
            size_t from = offset_of(s, text, c.at("range").at("start"));
            size_t to = offset_of(s, text, c.at("range").at("end"));
            // A range given backwards is taken as the same range forwards; without this the length
            // to - from would wrap round to a huge number.
            if (to < from) std::swap(from, to);
            text.replace(from, to - from, c.at("text").get<std::string>());
        } else {
            text = c.at("text").get<std::string>();
        }
    }
    doc->text = std::move(text);
    doc->version = version_of(params.at("textDocument"));
    // Marks text that differs from the last save; did_save takes the mark off again.
    doc->changed = true;
    schedule_check(s, *doc, s.settings.debounce_ms);
}

// Saving an info file rechecks its folder, as it bears on the documents there. For other documents
// the check is due at once, without the delay used while typing.
void did_save(Session& s, const json& params) {
    std::lock_guard<std::mutex> hold(s.lock);
    Document* doc = find_document(s, params);
    if (doc == nullptr) return;
    doc->changed = false;
    if (is_info_file(doc->path))
        recheck_folder(s, parent_folder(doc->path));
    else
        schedule_check(s, *doc, 0);
}

void did_close(Session& s, const json& params) {
    std::lock_guard<std::mutex> hold(s.lock);
    Document* doc = find_document(s, params);
    if (doc == nullptr) return;
    // Copied out, with the two flags below, because the document is gone after the erase but its
    // details are still needed.
    std::string uri = doc->uri, path = doc->path;
    bool was_tex = doc->is_tex, was_pulled = pulled(s, *doc);
    std::vector<json> out;
    // The ids of waiting pulls are stored in the document, so they must be answered before it is
    // erased, or the client would wait for ever.
    answer_waiting_pulls(s, *doc, out);
    for (const json& m : out) send_message(s, m);
    // A check of this very document that is still running is of no more use; a check of another
    // one goes on.
    if (s.running_uri == uri) s.cancel_running = true;
    s.documents.erase(uri);
    clear_failures(s, uri, false);
    // A file of a project keeps its diagnostics, from its bytes on disk.
    if (was_tex && keep_as_project_file(s, uri, path)) return;
    // An empty list takes the marks out of the editor. A document that went by pull was not sent
    // any, so there is nothing to take back.
    if (was_tex && !was_pulled)
        send_message(s, {{"jsonrpc", "2.0"},
                         {"method", "textDocument/publishDiagnostics"},
                         {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

// The kind of change is not looked at: an info file created, edited or deleted leads to the same
// recheck of its folder.
void did_change_watched_files(Session& s, const json& params) {
    std::lock_guard<std::mutex> hold(s.lock);
    for (const json& c : params.at("changes")) {
        std::string path = path_of(c.at("uri").get<std::string>());
        if (is_info_file(path)) recheck_folder(s, parent_folder(path));
    }
}

void did_change_configuration(Session& s, const json& params) {
    // Clients that expect to be asked often send null here, which apply_settings passes over; the
    // values then come with the answer to the request at the end.
    apply_settings(s, params.value("settings", json::object()));
    {
        std::lock_guard<std::mutex> hold(s.lock);
        recheck_all(s);
    }
    // The folders' settings may have changed too.
    ask_settings(s);
}

void did_change_workspace_folders(Session& s, const json& params) {
    const json& event = params.at("event");
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // Removed folders go first, with their settings. std::erase takes out every equal entry,
        // so a folder that was listed twice is gone too.
        for (const json& f : event.value("removed", json::array())) {
            std::string path = path_of(f.at("uri").get<std::string>());
            std::erase(s.workspace_folders, path);
            s.folder_settings.erase(path);
        }
        for (const json& f : event.value("added", json::array()))
            add_workspace_folder(s, f.at("uri"));
    }
    // The new folders have no settings yet. The answer to this request fills them in and rechecks
    // the documents.
    ask_settings(s);
}

using Request = json (*)(Session&, const json&);
using Notification = void (*)(Session&, const json&);

// A handler returns the result to send, throws RequestError for an error with a code of its own,
// or throws AnswerLater after storing s.answering. What a handler here offers must also be
// announced in initialize, or clients will not ask for it.
const std::map<std::string, Request> requests = {
    {"initialize", initialize},
    {"shutdown", shutdown},
    {"textDocument/hover", hover},
    {"textDocument/codeAction", code_actions},
    {"workspace/executeCommand", execute_command},
    {"codeAction/resolve", resolve_code_action},
    {"textDocument/diagnostic", document_diagnostic},
    {"workspace/diagnostic", workspace_diagnostic},
};

// These have no id, so there is nothing to answer: what a handler throws is only logged.
const std::map<std::string, Notification> notifications = {
    {"initialized", initialized},
    {"exit", exit_notification},
    {"textDocument/didOpen", did_open},
    {"textDocument/didChange", did_change},
    {"textDocument/didSave", did_save},
    {"textDocument/didClose", did_close},
    {"workspace/didChangeWatchedFiles", did_change_watched_files},
    {"workspace/didChangeConfiguration", did_change_configuration},
    {"workspace/didChangeWorkspaceFolders", did_change_workspace_folders},
};

void answer_error(Session& s, const json& id, int code, const std::string& message) {
    send_message(
        s, {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// The client's answer to one of our requests: only a refused edit matters.
void take_answer(Session& s, const json& msg) {
    const json& id = msg["id"];
    // Answers are told apart by the prefix of the id that the request was sent with. An error in
    // answer to a settings request leaves the settings as they are.
    if (id.is_string() && id.get<std::string>().rfind("zorvet-settings-", 0) == 0) {
        if (msg.contains("result")) take_settings(s, id.get<std::string>(), msg["result"]);
        return;
    }
    if (!id.is_string() || id.get<std::string>().rfind(edit_request_prefix, 0) != 0) return;
    const json* result = msg.contains("result") ? &msg["result"] : nullptr;
    // An answer without a result, or a result without "applied", counts as refused.
    bool applied =
        result != nullptr && result->is_object() && result->value("applied", false) == true;
    if (applied) return;
    std::string why = "the editor did not apply it";
    // The error's own message goes before the failureReason of a result.
    if (msg.contains("error") && msg["error"].is_object() && msg["error"].contains("message") &&
        msg["error"]["message"].is_string())
        why += ": " + msg["error"]["message"].get<std::string>();
    else if (result != nullptr && result->is_object() && result->contains("failureReason") &&
             (*result)["failureReason"].is_string())
        why += ": " + (*result)["failureReason"].get<std::string>();
    log_message(s, 2, "zorvet-lsp: the edit of .zorvet was not made; " + why);
}

// Deeper JSON than any message needs is not built, and a copy of a message
// can then not run out of stack.
constexpr int max_depth = 256;

// The message, with too_deep set (and the parts nested deeper dropped) when
// it holds values nested deeper than max_depth.
json parse_message(const std::string& body, bool& too_deep) {
    too_deep = false;
    // Depth counts from 0 at the outermost value, so 256 nested arrays pass and the 257th,
    // starting at depth 256, is dropped and sets too_deep. Plain values and closing brackets pass
    // at any depth. Parsing goes on to the end, so that the id and the method are still there for
    // the error.
    json::parser_callback_t keep = [&too_deep](int depth, json::parse_event_t event, json&) {
        if (depth < max_depth || (event != json::parse_event_t::object_start &&
                                  event != json::parse_event_t::array_start))
            return true;
        too_deep = true;
        return false;
    };
    return json::parse(body, keep);
}

}  // namespace

// Checks the message from the outside in: JSON, object, id, method, depth, params. Each fault is
// answered with the id as far as it is known by then, and with null before that. What passes goes
// to a notification handler when it has no id, else to a request handler. Answers to the server's
// own requests have no method and branch off early.
void handle_message(Session& s, const std::string& body) {
    // Static, so that the references to params below can bind to them without a copy and outlive
    // each expression.
    static const json null_json = nullptr;
    static const json empty_object = json::object();
    json msg;
    bool too_deep = false;
    try {
        msg = parse_message(body, too_deep);
    } catch (const json::exception& e) {
        answer_error(s, nullptr, parse_error, std::string("invalid JSON: ") + e.what());
        return;
    }
    if (!msg.is_object()) {
        answer_error(s, nullptr, invalid_request, "a message must be a JSON object");
        return;
    }
    const bool has_id = msg.contains("id");
    json id = has_id ? msg["id"] : json(nullptr);
    if (has_id && !id.is_string() && !id.is_number_integer()) {
        answer_error(s, nullptr, invalid_request, "the id must be a number or a string");
        return;
    }
    if (!msg.contains("method")) {
        // An answer to one of our requests (the watcher registration): nothing to do.
        if (has_id && (msg.contains("result") || msg.contains("error"))) {
            take_answer(s, msg);
            return;
        }
        answer_error(s, id, invalid_request, "a message without a method");
        return;
    }
    if (!msg["method"].is_string()) {
        answer_error(s, id, invalid_request, "the method must be a string");
        return;
    }
    const std::string method = msg["method"].get<std::string>();
    // Checked only here, once the method is known, so that a request gets an error under its own
    // id and a dropped notification can be named in the log.
    if (too_deep) {
        std::string why = "values nested deeper than " + std::to_string(max_depth) + " levels";
        if (has_id)
            answer_error(s, id, invalid_request, why);
        else
            log_message(s, 2, "zorvet-lsp: " + method + " dropped: " + why);
        return;
    }
    const json& params = msg.contains("params") ? msg["params"] : null_json;
    // An array is let through, as JSON-RPC allows it; a handler that looks up a key in it throws,
    // and the request is answered as having params of the wrong shape.
    if (!params.is_null() && !params.is_object() && !params.is_array()) {
        if (has_id) answer_error(s, id, invalid_request, "params must be an object or an array");
        return;
    }
    if (!has_id) {
        auto n = notifications.find(method);
        if (n == notifications.end()) return;  // unknown notifications are ignored
        // The protocol has notifications before initialize dropped, except exit, so that a client
        // can end a server that it has not started to use.
        if (!s.initialized && method != "exit") return;
        try {
            // Missing params become an empty object because value() throws on null but gives its
            // default on an object.
            n->second(s, params.is_null() ? empty_object : params);
        } catch (const std::exception& e) {
            log_message(s, 2, "zorvet-lsp: " + method + " dropped: " + e.what());
        } catch (...) {
            log_message(s, 2, "zorvet-lsp: " + method + " dropped");
        }
        return;
    }
    if (!s.initialized && method != "initialize") {
        answer_error(s, id, server_not_initialized, "initialize must come first");
        return;
    }
    if (s.shutdown) {
        answer_error(s, id, invalid_request, "the server is shutting down");
        return;
    }
    auto r = requests.find(method);
    if (r == requests.end()) {
        answer_error(s, id, method_not_found, "unknown method " + method);
        return;
    }
    // Kept for the diagnostic handlers, which store it when they put off their answer and throw
    // AnswerLater. In that case nothing is sent here, and the answer goes out later under this id.
    s.answering = id;
    try {
        json result = r->second(s, params.is_null() ? empty_object : params);
        send_message(s, {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
    } catch (const AnswerLater&) {
    } catch (const RequestError& e) {
        answer_error(s, id, e.code, e.message);
    } catch (const json::exception& e) {
        // json::exception is itself a std::exception, so this catch must stay before the general
        // one, or faults in the client's params would be reported as internal errors.
        answer_error(s, id, invalid_params, std::string("params of the wrong shape: ") + e.what());
    } catch (const std::exception& e) {
        answer_error(s, id, internal_error, e.what());
    } catch (...) {
        answer_error(s, id, internal_error, "internal error");
    }
}

// Runs one session from the first frame to the exit code. The default checker is set before the
// checks are started, so that they have one before any settings arrive.
int serve(FrameReader& reader, SessionIo io) {
    Session s;
    s.io = std::move(io);
    s.settings.checker = s.io.default_checker;
    start_checks(s);
    std::string body, why;
    for (;;) {
        FrameStatus got = read_frame(reader, body, why);
        if (got == FrameStatus::end) {
            if (!why.empty()) log_message(s, 2, "zorvet-lsp: " + why);
            break;
        }
        // A bad frame is logged and skipped, and reading goes on with the next; only the end of
        // the input or an exit notification leaves the loop.
        if (got == FrameStatus::bad) {
            log_message(s, 2, "zorvet-lsp: " + why);
            continue;
        }
        if (!why.empty()) log_message(s, 2, "zorvet-lsp: " + why);
        handle_message(s, body);
        if (s.exit_code) break;
    }
    // The checks use s, a local of this function, so they must be stopped before it returns.
    stop_checks(s);
    if (s.exit_code) return *s.exit_code;
    // The input ended without an exit notification: that still counts as orderly when shutdown had
    // been received.
    return s.shutdown ? 0 : 1;
}

}  // namespace zorvet
