/*
 * Finds the files that a TeX document reads and has them checked from disk without being opened.
 * project_refs extracts the names from the text, take_up_project turns them into paths with
 * tex_file_of, and take_up admits each path within the bounds and schedules its check.
 * check_workspace feeds the .tex files of the workspace folders into the same take_up and fills
 * s.sweep_left, which project_checked counts down as results come in. The functions share the
 * session's documents, project files and sweep state, guarded by s.lock; messages are mostly
 * collected in out for the caller to send.
 */
#include "lsp/project.hpp"

#include <filesystem>

#include "companion/infofile.hpp"
#include "companion/paths.hpp"
#include "companion/safefile.hpp"
#include "companion/system.hpp"
#include "lsp/checks.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"

namespace zorvet {

using nlohmann::json;

namespace {

// A document reading more names than this is no project to follow further.
constexpr size_t max_reads = 1000;
// Longer names are dropped, both in a root comment and in a reading command.
constexpr size_t max_name = 1024;
// The folders and files a check of the workspace looks at, at most.
constexpr size_t max_entries = 1000000;
// From this many files on, the check of the workspace shows its progress.
constexpr size_t progress_from = 20;

// The letters that make up a command's name. "@" is not one, so "\input@path" is scanned as
// "\input" followed by "@path", and is then passed over because neither a blank nor a brace
// follows.
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (is_blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Folds the case of s alone, and of ASCII letters alone, so lower must be given in lower case.
bool lower_is(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
        if (c != lower[i]) return false;
    }
    return true;
}

// The name of a comment's "!TEX root = NAME" (the text after "%").
std::optional<std::string> root_of_comment(std::string_view c) {
    // Peels the comment from the left: " !TeX root = ../main.tex" becomes "root = ../main.tex",
    // then "= ../main.tex", then "../main.tex". Blanks between the parts are optional, but a
    // longer word such as "roots" fails, as its "s" stands where "=" must be.
    c = trimmed(c);
    if (c.size() < 4 || !lower_is(c.substr(0, 4), "!tex")) return std::nullopt;
    c = trimmed(c.substr(4));
    if (c.size() < 4 || !lower_is(c.substr(0, 4), "root")) return std::nullopt;
    c = trimmed(c.substr(4));
    if (c.empty() || c[0] != '=') return std::nullopt;
    c = trimmed(c.substr(1));
    if (c.empty() || c.size() > max_name) return std::nullopt;
    return std::string(c);
}

// A name that TeX would read as a file's, not one made by a macro.
bool plain_name(std::string_view name) {
    // The cast in the loop below matters: where char is signed, the bytes of a non-ASCII UTF-8
    // name are negative and would be refused as control characters.
    if (name.empty() || name.size() > max_name) return false;
    for (char c : name)
        if (c == '\\' || c == '#' || c == '$' || c == '%' || c == '{' || c == '}' ||
            static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// The folders that files of a project may lie in: the workspace folders,
// else the folder of its main file.
std::vector<std::string> bounding_folders(const Session& s, const std::string& main_folder) {
    if (!s.workspace_folders.empty()) return s.workspace_folders;
    return {main_folder};
}

// Whether the file lies in one of the folders, both as named and with
// its links resolved.
bool lies_within(const std::string& file, const std::vector<std::string>& folders) {
    // The name is compared first, and links are resolved only for a file that passes. The folders
    // are resolved too: if the workspace /w is itself a link to /data/w, the file /w/a.tex
    // resolves to /data/w/a.tex, which lies in the resolved folder but not in the named one. A
    // path that cannot be resolved is refused.
    bool named = false;
    for (const std::string& f : folders) named = named || is_within(file, f);
    if (!named) return false;
    std::string real = resolved_path(file);
    if (real.empty()) return false;
    real = held_path(real);
    for (const std::string& f : folders) {
        std::string real_folder = resolved_path(f);
        if (!real_folder.empty() && is_within(real, held_path(real_folder))) return true;
    }
    return false;
}

// Says that a bound was hit: shown once a session, logged each time.
void say_bound(Session& s, const std::string& kind, const std::string& text,
               std::vector<json>& out) {
    // The kind, not the text, decides whether the message was shown before, so a second file
    // beyond the same bound is only logged.
    if (s.bounds_said.insert(kind).second) out.push_back(show_json(2, text));
    out.push_back(log_json(2, text));
}

// Finds open documents as well as those taken from disk, so callers must look at on_disk. The URI
// made from the path is tried first; the search through the documents catches one whose URI is
// spelled differently for the same path.
Document* disk_document_of(Session& s, const std::string& path) {
    auto it = s.documents.find(path_to_uri(path));
    if (it != s.documents.end() && it->second.path == path) return &it->second;
    for (auto& [uri, doc] : s.documents)
        if (doc.path == path) return &doc;
    return nullptr;
}

// With s.lock held: check the file at path from disk, as a document that
// is not open; an open one is checked as it is.
Document& check_from_disk(Session& s, const std::string& path) {
    Document* known = disk_document_of(s, path);
    if (known == nullptr) {
        Document doc;
        doc.uri = path_to_uri(path);
        doc.path = path;
        doc.language = "latex";
        doc.is_tex = true;
        doc.on_disk = true;
        known = &(s.documents[doc.uri] = std::move(doc));
    }
    schedule_check(s, *known, 0);
    return *known;
}

// checked means that take_up scheduled a check. unchanged means that it scheduled none, as the
// file is open or has the same size and time as before. refused means that a bound, or the file
// itself, stood in the way.
enum class TakeUp { checked, unchanged, refused };

// With s.lock held: the file at path joins the project whose main file is
// in main_folder (or the workspace, for main_folder ""), within the
// bounds; from is who reads it, for messages.
TakeUp take_up(Session& s, const std::string& path, const std::string& main_folder,
               const std::string& from, std::vector<json>& out) {
    // A path already in project_files is only compared by size and time; the tests of folder, file
    // type and totals further down are for new paths. The entry's main_folder is left as it is
    // here, even when the caller passes another one.
    auto known = s.project_files.find(path);
    long long size = 0, mtime = 0;
    if (known != s.project_files.end()) {
        Document* doc = disk_document_of(s, path);
        // Open: its own checks are the ones that count.
        if (doc != nullptr && !doc->on_disk) return TakeUp::unchanged;
        if (!file_stamp(path, size, mtime)) return TakeUp::refused;
        // Checked as it is now: this ends every cycle of reads.
        if (doc != nullptr && size == known->second.size && mtime == known->second.mtime_ns)
            return TakeUp::unchanged;
        // Refusing before the entry is updated keeps the old size and time in it, so the file is
        // looked at again at the next call, when it may have shrunk.
        if (size > static_cast<long long>(max_document_bytes)) return TakeUp::refused;
        // Replaces the file's old share of the total: growing from 3000 to 5000 bytes adds 2000,
        // and shrinking subtracts.
        s.project_bytes += size - known->second.size;
        known->second.size = size;
        known->second.mtime_ns = mtime;
        check_from_disk(s, path);
        return TakeUp::checked;
    }
    // A caller without a main folder has the file bounded by its own folder, which counts only
    // when the session has no workspace folders.
    const std::string bound_folder = main_folder.empty() ? parent_folder(path) : main_folder;
    // A missing file is told apart only after this test has failed, so that it is logged as
    // missing instead of using up the one shown message about files outside the workspace.
    if (!lies_within(path, bounding_folders(s, bound_folder))) {
        if (is_missing(path))
            out.push_back(log_json(2, "zorvet-lsp: " + path +
                                          (from.empty() ? "" : ", read by " + from) +
                                          ", does not exist; it is not checked"));
        else
            say_bound(s, "outside",
                      "zorvet-lsp: " + path + (from.empty() ? "" : ", read by " + from) +
                          ", lies outside the workspace or leads out of it by a link; it is not "
                          "checked",
                      out);
        return TakeUp::refused;
    }
    if (!is_regular_file(path) || !file_stamp(path, size, mtime)) {
        out.push_back(log_json(2, "zorvet-lsp: " + path +
                                      (from.empty() ? "" : ", read by " + from) +
                                      ", is not a regular file; it is not checked"));
        return TakeUp::refused;
    }
    if (size > static_cast<long long>(max_document_bytes)) {
        say_bound(s, "size",
                  "zorvet-lsp: " + path + " is larger than " +
                      std::to_string(max_document_bytes >> 20) + " MiB; it is not checked",
                  out);
        return TakeUp::refused;
    }
    if (s.project_files.size() >= max_project_files) {
        say_bound(s, "files",
                  "zorvet-lsp: more than " + std::to_string(max_project_files) +
                      " files to check without opening them; " + path +
                      " and the others beyond are not checked",
                  out);
        return TakeUp::refused;
    }
    if (s.project_bytes + size > max_project_bytes) {
        say_bound(s, "bytes",
                  "zorvet-lsp: more than " + std::to_string(max_project_bytes >> 20) +
                      " MiB in all to check without opening them; " + path +
                      " and the others beyond are not checked",
                  out);
        return TakeUp::refused;
    }
    // An open file is entered too, although its check is not scheduled here: keep_as_project_file
    // looks for this entry to decide whether the file goes on being checked from disk.
    s.project_files[path] = {main_folder, size, mtime};
    s.project_bytes += size;
    Document* doc = disk_document_of(s, path);
    if (doc != nullptr && !doc->on_disk) return TakeUp::unchanged;
    check_from_disk(s, path);
    return TakeUp::checked;
}

// token: the progress token as JSON text.
json progress_json(const std::string& token, const json& value) {
    // The token is kept as JSON text so that its type survives: the string "7" is stored with its
    // quotes and the number 7 without, and the client gets back the kind it sent.
    return {{"jsonrpc", "2.0"},
            {"method", "$/progress"},
            {"params", {{"token", json::parse(token)}, {"value", value}}}};
}

std::string done_text(size_t done, size_t total) {
    return std::to_string(done) + "/" + std::to_string(total) + " files";
}

// The .tex files at or below folder, links to files left to the caller,
// links to folders and hidden folders not entered.
void tex_files_below(const std::string& folder, std::vector<std::string>& files, size_t& entries,
                     bool& more) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string native = native_path(folder);
    // Going through u8string makes the path from UTF-8 bytes whatever the platform's narrow
    // encoding is. A folder that cannot be opened sets ec, and the loop then does not start.
    fs::recursive_directory_iterator it(fs::path(std::u8string(native.begin(), native.end())),
                                        fs::directory_options::skip_permission_denied, ec);
    // increment(ec) reports an error instead of throwing; the walk ends there and the files found
    // so far are kept.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // entries is carried over from one root to the next, so the bound holds for the whole
        // workspace and not for each folder.
        if (++entries > max_entries || files.size() > max_project_files) {
            more = true;
            return;
        }
        std::u8string name8 = it->path().filename().u8string();
        std::string name(name8.begin(), name8.end());
        std::error_code kind_ec;
        // Must come before the folder test, because is_directory follows links and would take a
        // link to a folder for a folder. A link named like a .tex file is passed on, and take_up
        // decides by what it leads to.
        if (it->is_symlink(kind_ec)) {
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tex") == 0) {
                std::u8string p = it->path().u8string();
                files.push_back(held_path(std::string(p.begin(), p.end())));
            }
            continue;
        }
        if (it->is_directory(kind_ec)) {
            // The hidden folder itself has been counted as an entry; this keeps the walk from
            // going into it.
            if (!name.empty() && name[0] == '.') it.disable_recursion_pending();
            continue;
        }
        // The size test leaves out a file named just ".tex". The ending is compared with its case,
        // so "A.TEX" is not found.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tex") == 0) {
            std::u8string p = it->path().u8string();
            files.push_back(held_path(std::string(p.begin(), p.end())));
        }
    }
}

}  // namespace

// Scans the text once, without expanding macros. The first valid root comment wins, and each name
// is kept once, in the order of its first reading.
ProjectRefs project_refs(std::string_view text) {
    ProjectRefs r;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && r.reads.size() < max_reads) {
        const char c = text[i];
        if (c == '%') {
            // find gives npos for a comment on a last line without a line feed, and min turns that
            // into the end of the text.
            size_t end = std::min(text.find('\n', i), n);
            if (!r.root) r.root = root_of_comment(text.substr(i + 1, end - i - 1));
            i = end;
            continue;
        }
        if (c != '\\') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < n && is_letter(text[j])) ++j;
        if (j == i + 1) {  // a control symbol such as \% or \\ .
            // Skips the character after the backslash as well, or the "%" of "50\% \input{a}"
            // would start a comment and hide the command. In "\\%" the two backslashes go
            // together, and the "%" does start a comment. At the end of the text i may pass n by
            // one, which ends the loop.
            i += 2;
            continue;
        }
        std::string_view command = text.substr(i + 1, j - i - 1);
        // Set before the tests, so that each continue below resumes right after the command's name
        // and still sees commands inside an argument it gave up on.
        i = j;
        const bool input = command == "input";
        if (!input && command != "include" && command != "subfile") continue;
        size_t k = j;
        while (k < n && is_blank(text[k])) ++k;
        std::string_view name;
        if (k < n && text[k] == '{') {
            // The brace must close on the same line. Stopping at a line feed keeps an unclosed
            // brace from swallowing the text up to some later "}".
            size_t close = text.find_first_of("}\n", k + 1);
            if (close == std::string_view::npos || text[close] != '}') continue;
            name = trimmed(text.substr(k + 1, close - k - 1));
            i = close + 1;
        } else if (input && k > j) {
            // The form without braces: "\input chap1 text" gives "chap1". For "\input % note" the
            // name is empty and i stops at the "%", so that the main loop reads the comment.
            size_t end = k;
            while (end < n && !is_blank(text[end]) && text[end] != '\n' && text[end] != '\r' &&
                   text[end] != '{' && text[end] != '}' && text[end] != '%' && text[end] != '\\')
                ++end;
            name = text.substr(k, end - k);
            i = end;
        } else {
            continue;
        }
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        if (!plain_name(name)) continue;
        std::string found(name);
        bool seen = false;
        for (const std::string& before : r.reads) seen = seen || before == found;
        if (!seen) r.reads.push_back(std::move(found));
    }
    return r;
}

std::string tex_file_of(const std::string& folder, const std::string& name) {
    if (name.empty() || folder.empty()) return "";
    std::string held = held_path(name);
    if (held.back() == '/') return "";
    const bool absolute = held[0] == '/';
    // The root folder is replaced by an empty string, because "/" + "/" would put two slashes in
    // front of the name.
    std::string path = normal_path(absolute ? held : (folder == "/" ? "" : folder) + "/" + held);
    size_t last = path.rfind('/');
    if (last == std::string::npos || last + 1 == path.size()) return "";
    // Looks for a dot in the last part of the path alone: "v1.2/intro" in /w becomes
    // /w/v1.2/intro.tex, while "fig.tikz" stays as it is.
    if (path.find('.', last) == std::string::npos) path += ".tex";
    return path;
}

// Names are resolved from the folder of the main file, not of the file that reads them. If
// /w/main.tex reads /w/ch/one.tex, the entry of one.tex holds /w, and "ch/two" in it means
// /w/ch/two.tex instead of /w/ch/ch/two.tex. A root comment overrides the recorded folder, and a
// file with neither uses its own.
void take_up_project(Session& s, const std::string& path, const ProjectRefs& refs,
                     std::vector<json>& out) {
    const std::string own_folder = parent_folder(path);
    std::string main_folder = own_folder;
    auto known = s.project_files.find(path);
    if (known != s.project_files.end() && !known->second.main_folder.empty())
        main_folder = known->second.main_folder;
    if (refs.root) {
        std::string root = tex_file_of(own_folder, *refs.root);
        // A main file may name itself as root; it then keeps its folder and is not taken up again.
        if (!root.empty() && root != path) {
            main_folder = parent_folder(root);
            take_up(s, root, main_folder, path, out);
            // Its chapters are found from it, their names from its folder.
            auto mine = s.project_files.find(path);
            if (mine != s.project_files.end()) mine->second.main_folder = main_folder;
        }
    }
    for (const std::string& name : refs.reads) {
        std::string file = tex_file_of(main_folder, name);
        if (file.empty() || file == path) continue;
        take_up(s, file, main_folder, path, out);
        auto it = s.project_files.find(file);
        // A file found by the workspace walk has no main folder yet, and the first file that reads
        // it supplies one. Later readers do not change it.
        if (it != s.project_files.end() && it->second.main_folder.empty())
            it->second.main_folder = main_folder;
    }
}

// A document counts once: its URI leaves sweep_left at the first result, and later checks of it,
// or checks of documents outside the sweep, return at once. That also makes done at least 1 below.
void project_checked(Session& s, const std::string& uri, std::vector<json>& out) {
    if (s.sweep_left.erase(uri) == 0) return;
    const size_t done = s.sweep_total - s.sweep_left.size();
    if (!s.sweep_token.empty()) {
        if (s.sweep_left.empty()) {
            out.push_back(progress_json(s.sweep_token,
                                        {{"kind", "end"}, {"message", done_text(done, done)}}));
        } else if (done * 100 / s.sweep_total != (done - 1) * 100 / s.sweep_total) {
            // Reached only when the whole percentage moves. With 300 files, the third gives 1
            // after 0 and is reported, while the fourth gives 1 after 1 and is not.
            out.push_back(
                progress_json(s.sweep_token,
                              {{"kind", "report"},
                               {"message", done_text(done, s.sweep_total)},
                               {"percentage", static_cast<unsigned>(done * 100 / s.sweep_total)}}));
        }
    }
    if (s.sweep_left.empty()) {
        out.push_back(log_json(
            3, "zorvet-lsp: " + done_text(done, s.sweep_total) + " of the workspace checked"));
        // Once its end is sent, the token must not be used again; the next sweep would otherwise
        // send a second end for it.
        s.sweep_token.clear();
    }
}

void forget_disk_copies(Session& s, const std::string& path, const std::string& uri) {
    for (auto it = s.documents.begin(); it != s.documents.end();) {
        if (it->first != uri && it->second.on_disk && it->second.path == path) {
            // The sweep may be waiting for the copy about to be erased. Its place passes to uri,
            // or sweep_left would never become empty and the progress would never end.
            if (s.sweep_left.erase(it->first) != 0) s.sweep_left.insert(uri);
            it = s.documents.erase(it);
        } else {
            ++it;
        }
    }
}

// Replaces whatever is held under uri with a fresh document read from disk, so the editor's text
// is dropped. Returns false, changing nothing, when the path is not one of the project's files.
bool keep_as_project_file(Session& s, const std::string& uri, const std::string& path) {
    if (s.project_files.count(path) == 0 || path.empty()) return false;
    Document doc;
    doc.uri = uri;
    doc.path = path;
    doc.language = "latex";
    doc.is_tex = true;
    doc.on_disk = true;
    schedule_check(s, s.documents[uri] = std::move(doc), 0);
    return true;
}

json check_workspace(Session& s, const json& params) {
    std::vector<std::string> roots;
    {
        // The lock covers only the copying of the folders; the walk over the disk runs without it,
        // and it is taken again to change the session.
        std::lock_guard<std::mutex> hold(s.lock);
        roots = s.workspace_folders;
    }
    // The fuzz target's session looks nowhere else.
    if (!s.io.private_folder.empty())
        std::erase_if(roots, [&s](const std::string& root) {
            return !is_within(root, held_path(s.io.private_folder));
        });
    if (roots.empty()) throw RequestError{request_failed, "there is no workspace folder to check"};
    std::vector<std::string> files;
    size_t entries = 0;
    bool more = false;
    for (const std::string& root : roots) {
        if (!more) tex_files_below(root, files, entries, more);
    }
    std::vector<json> out;
    std::string token;
    if (params.contains("workDoneToken") &&
        (params["workDoneToken"].is_string() || params["workDoneToken"].is_number_integer()))
        token = params["workDoneToken"].dump();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (more)
            say_bound(s, "walk",
                      "zorvet-lsp: the workspace holds more than " +
                          std::to_string(max_project_files) + " .tex files or " +
                          std::to_string(max_entries) +
                          " files and folders; only the first are checked",
                      out);
        // A check of the workspace still running is taken over by this one.
        if (!s.sweep_token.empty()) out.push_back(progress_json(s.sweep_token, {{"kind", "end"}}));
        s.sweep_token.clear();
        s.sweep_left.clear();
        std::vector<std::string> checking;
        for (const std::string& file : files) {
            Document* doc = disk_document_of(s, file);
            if (doc != nullptr && !doc->on_disk) {
                // Known as a file of the workspace: closed, it is checked from disk.
                take_up(s, file, "", "", out);
                schedule_check(s, *doc, 0);
                checking.push_back(doc->uri);
                continue;
            }
            // A refused file may have no document, or one that is not being checked. Counting only
            // pending ones keeps the sweep from waiting for a result that will not come.
            if (take_up(s, file, "", "", out) != TakeUp::unchanged || doc == nullptr) {
                Document* now = disk_document_of(s, file);
                if (now != nullptr && now->pending) checking.push_back(now->uri);
                continue;
            }
            // A file unchanged on disk is checked again all the same, and so counts towards the
            // sweep.
            schedule_check(s, *doc, 0);
            checking.push_back(doc->uri);
        }
        s.sweep_left.insert(checking.begin(), checking.end());
        // Taken from the set and not from checking: when one workspace folder lies in another, the
        // walk finds the same file twice, and it must count once.
        s.sweep_total = s.sweep_left.size();
        if (s.sweep_total == 0) {
            out.push_back(log_json(3, "zorvet-lsp: no .tex file in the workspace to check"));
        } else if (s.sweep_total >= progress_from && (!token.empty() || s.work_done_progress)) {
            json id;
            if (!token.empty()) {
                id = params["workDoneToken"];
            } else {
                id = "zorvet-workspace-" + std::to_string(++s.sweeps);
                json create = {{"jsonrpc", "2.0"},
                               {"id", id},
                               {"method", "window/workDoneProgress/create"},
                               {"params", {{"token", id}}}};
                // The client must hear of a token made by the server before its first use, so the
                // request goes in front of the messages already collected.
                out.insert(out.begin(), std::move(create));
            }
            s.sweep_token = id.dump();
            out.push_back(progress_json(s.sweep_token, {{"kind", "begin"},
                                                        {"title", "Checking the workspace"},
                                                        {"message", done_text(0, s.sweep_total)},
                                                        {"percentage", 0},
                                                        {"cancellable", false}}));
        }
    }
    // Sent in order and after the lock is released, so that a slow client does not hold up other
    // users of the session.
    for (const json& m : out) send_message(s, m);
    return nullptr;
}

}  // namespace zorvet
