#include "lsp/checks.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "companion/findings.hpp"
#include "companion/infofile.hpp"
#include "companion/paths.hpp"
#include "companion/process.hpp"
#include "companion/safefile.hpp"
#include "companion/system.hpp"
#include "lsp/infoedit.hpp"
#include "lsp/output.hpp"
#include "lsp/project.hpp"
#include "lsp/pull.hpp"
#include "lsp/text.hpp"
#include "lsp/uri.hpp"

namespace zorvet {

namespace {

constexpr size_t max_diagnostics = 1000;
// The info-file faults of one reading fit in much less.
constexpr size_t max_err = size_t{1} << 20;

// Messages made under the lock, sent after it: a client slow to read must
// not hold up the protocol loop, which needs the lock too.
using Outbox = std::vector<nlohmann::json>;

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A document's bytes on disk, when it is a regular file of at most
// max_document_bytes; a file that is there but cannot be read so is told of.
bool read_document(const std::string& path, std::string& bytes, Outbox& out) {
    std::string why;
    FileStatus st = read_regular_file(path, max_document_bytes, bytes, why);
    if (st == FileStatus::ok) return true;
    if (st != FileStatus::missing)
        out.push_back(log_json(2, "zorvet-lsp: " + why + "; the editor's text is checked"));
    bytes.clear();
    return false;
}

// What one check works on, taken under the lock.
struct Job {
    bool info_only = false;  // just the info file of folder
    std::string uri, path, text;
    bool changed = false;
    bool on_disk = false;  // text to be read from the file
    unsigned long long generation = 0;
    std::string folder;
    InfoStamp stamp;  // of the info file in folder, before the check
    Settings settings;
};

InfoStamp info_stamp_of(const std::string& folder) {
    InfoStamp stamp;
    stamp.folder = folder;
    if (folder.empty() ||
        !file_stamp(folder == "/" ? "/.zorvet" : folder + "/.zorvet", stamp.size, stamp.mtime_ns))
        return stamp;
    stamp.present = true;
    return stamp;
}

nlohmann::json diagnostics_message(const std::string& uri, const nlohmann::json& list) {
    return {{"jsonrpc", "2.0"},
            {"method", "textDocument/publishDiagnostics"},
            {"params", {{"uri", uri}, {"diagnostics", list}}}};
}

std::string info_path_in(const std::string& folder) {
    return folder == "/" ? "/.zorvet" : folder + "/.zorvet";
}

// With s.lock held: publish the info file's faults of folder; text is what
// was read of the file.
void publish_info(Session& s, const std::string& folder, std::string_view err,
                  const std::string& text, Outbox& out) {
    std::string path = info_path_in(folder);
    std::vector<Diagnostic> diags = info_diagnostics(parse_info_faults(err), text);
    std::string uri = path_to_uri(path);
    Document* open = nullptr;
    for (auto& [u, doc] : s.documents)
        if (doc.path == path) {
            uri = u;
            doc.diagnostics = diags;
            doc.checked = text;
            open = &doc;
        }
    nlohmann::json list = diagnostics_json(diags, text, s.encoding);
    std::string shown =
        uri + "\n" + list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto last = s.info_published.find(folder);
    if (last != s.info_published.end() && last->second == shown) return;
    s.info_published[folder] = shown;
    if (open != nullptr && pulled(s, *open)) {
        pulls_after_check(s, *open, true, out);
        return;
    }
    out.push_back(diagnostics_message(uri, list));
}

// With s.lock held: a failure of the check of what (a document's URI, an
// info file's path), of the checker itself or of that check. It is logged
// each time, shown once while any check has it.
void fail(Session& s, const std::string& what, bool of_checker, int type, const std::string& shown,
          const std::string& detail, Outbox& out) {
    for (auto it = s.failing.begin(); it != s.failing.end();) {
        if (it->first != shown) it->second.having.erase(what);
        it = it->second.having.empty() && it->first != shown ? s.failing.erase(it) : std::next(it);
    }
    Session::Failing& f = s.failing[shown];
    if (f.having.empty()) out.push_back(show_json(type, shown));
    f.of_checker = of_checker;
    f.having.insert(what);
    out.push_back(log_json(type, detail.empty() ? shown : shown + "\n" + detail));
}

// The version is that of the text checked: a client drops diagnostics of
// a text it no longer has.
void publish(Session& s, Document& doc, Outbox& out) {
    if (pulled(s, doc)) {
        pulls_after_check(s, doc, true, out);
        return;
    }
    nlohmann::json message =
        diagnostics_message(doc.uri, diagnostics_json(doc.diagnostics, doc.checked, s.encoding));
    if (doc.version && !doc.on_disk) message["params"]["version"] = *doc.version;
    out.push_back(std::move(message));
}

// With s.lock held: the next job that is due, or the time to wait for one.
std::optional<Job> next_job(Session& s, Clock::time_point& wait_until) {
    // Open documents first: a check of the workspace must not hold up the
    // editor's.
    Document* first = nullptr;
    Document* first_on_disk = nullptr;
    for (auto& [uri, doc] : s.documents) {
        Document*& f = doc.on_disk ? first_on_disk : first;
        if (doc.pending && (f == nullptr || doc.due < f->due)) f = &doc;
    }
    if (first == nullptr ||
        (first->due > Clock::now() && first_on_disk != nullptr && first_on_disk->due < first->due))
        first = first_on_disk;
    if (first != nullptr && first->due <= Clock::now()) {
        Job job;
        job.uri = first->uri;
        job.path = first->path;
        job.changed = first->changed || first->path.empty();
        job.text = first->text;  // also for a file that is not on disk (yet)
        job.generation = first->generation;
        job.on_disk = first->on_disk;
        job.settings = settings_for(s, first->path);
        first->pending = false;
        return job;
    }
    if (!s.pending_info.empty()) {
        Job job;
        job.info_only = true;
        job.folder = *s.pending_info.begin();
        job.settings = settings_for(s, job.folder);
        s.pending_info.erase(s.pending_info.begin());
        return job;
    }
    wait_until = first != nullptr ? first->due : Clock::now() + std::chrono::hours(1);
    return std::nullopt;
}

void take_result(Session& s, Job& job, const ChildResult& r, const OutputReader& output,
                 Reading reading, std::string_view checked, const std::string& info_text,
                 Outbox& out);

// zorvet-json beside the checker, which checks as it does and tells each
// finding's place; empty when there is none (a checker found on PATH). Only
// for a checker named zorvet: a wrapper script of another name beside a
// zorvet-json is run, not passed over.
std::string json_beside(const std::string& checker) {
    size_t slash = checker.find_last_of(windows_paths ? "/\\" : "/");
    if (slash == std::string::npos) return "";
    const std::string_view name = std::string_view(checker).substr(slash + 1);
    const std::string_view zorvet = windows_paths ? "zorvet.exe" : "zorvet";
    auto named = [&](std::string_view want) {
        return name.size() == want.size() &&
               std::equal(name.begin(), name.end(), want.begin(), same_path_byte);
    };
    if (!named(zorvet) && !(windows_paths && named("zorvet"))) return "";
    std::string json =
        checker.substr(0, slash + 1) + (windows_paths ? "zorvet-json.exe" : "zorvet-json");
    return is_runnable(json) && is_regular_file(json) ? json : "";
}

void run_job(Session& s, Job& job) {
    // The editor's text is checked, as UTF-8. The file's own bytes only
    // when they are that text read as Latin-1: then a bad token among them
    // is what the editor shows, and the checker must see it.
    std::string disk;
    Reading reading = Reading::utf8;
    Outbox out;
    if (job.on_disk) {
        read_document(job.path, job.text, out);
        job.changed = true;
    }
    if (!job.info_only && !job.changed && !job.path.empty() && read_document(job.path, disk, out) &&
        disk != job.text && reads_as_latin1(disk, job.text))
        reading = Reading::latin1;
    if (!job.info_only && !job.path.empty()) job.folder = info_folder_of(s, job.path);
    if (!job.info_only) job.stamp = info_stamp_of(job.folder);
    ChildRequest req;
    const std::string json = json_beside(job.settings.checker);
    req.argv.push_back(json.empty() ? job.settings.checker : json);
    for (const std::string& o : job.settings.options) req.argv.push_back(o);
    req.argv.push_back("-");
    // Without an info file the document's own folder holds none either (nor
    // do the folders above it, for a document not saved yet).
    req.folder = job.folder;
    if (req.folder.empty() && !job.path.empty()) {
        req.folder = parent_folder(job.path);
        while (!is_root_folder(req.folder) && !is_enterable_folder(req.folder))
            req.folder = parent_folder(req.folder);
    }
    // A document may be large: its text is lent to the request, not copied.
    const bool lent = reading != Reading::latin1;
    req.input = lent ? std::move(job.text) : std::move(disk);
    req.timeout_ms = job.settings.timeout_ms;
    req.cancel = &s.cancel_running;
    OutputReader output;
    output.json = !json.empty();
    output.max_findings = max_diagnostics;
    req.on_out = [&output](std::string_view bytes) { read_output(output, bytes); };
    req.max_err = max_err;
    ChildResult r = run_child(req);
    if (lent)
        job.text = std::move(*req.input);
    else
        disk = std::move(*req.input);
    end_output(output);
    ProjectRefs refs;
    if (!job.info_only && !r.cancelled) refs = project_refs(job.text);
    // Read here, not under the lock: the protocol loop goes on meanwhile.
    std::string info_text;
    if (!job.folder.empty()) {
        std::string why;
        FileStatus st = read_info_file(info_path_in(job.folder), info_text, why);
        if (st == FileStatus::not_regular || st == FileStatus::failed)
            out.push_back(log_json(2, "zorvet-lsp: " + why + "; taken as no info file"));
    }
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.running_uri.clear();
        take_result(s, job, r, output, reading, lent ? std::string_view(job.text) : disk, info_text,
                    out);
        // A check that failed still answers the pulls that wait for it.
        auto it = s.documents.find(job.uri);
        if (!job.info_only && !r.cancelled && it != s.documents.end() &&
            it->second.generation == job.generation)
            pulls_after_check(s, it->second, false, out);
        if (!job.info_only && !r.cancelled) {
            if (!job.path.empty()) take_up_project(s, job.path, refs, out);
            project_checked(s, job.uri, out);
        }
    }
    for (const nlohmann::json& m : out) send_message(s, m);
}

// The first line of a text, for a message.
std::string first_line(std::string_view text) {
    return as_utf8(text.substr(0, std::min(text.find('\n'), size_t{300})));
}

// With s.lock held: what a finished check means for the document.
void take_result(Session& s, Job& job, const ChildResult& r, const OutputReader& output,
                 Reading reading, std::string_view checked, const std::string& info_text,
                 Outbox& out) {
    const std::string what = job.info_only ? info_path_in(job.folder) : job.uri;
    auto it = s.documents.find(job.uri);
    const bool current =
        !job.info_only && it != s.documents.end() && it->second.generation == job.generation;
    // Tried with this info file, whatever came of it: a change of the file
    // after it brings a new check.
    if (current) it->second.info_stamp = job.stamp;
    if (r.cancelled) return;
    const std::string kept = "; the diagnostics stay as they were";
    if (r.not_started) {
        fail(s, what, true, 1, "zorvet-lsp: " + r.error + kept, "", out);
        return;
    }
    if (r.timed_out) {
        fail(s, what, false, 2,
             "zorvet-lsp: the check of " + what + " took longer than " +
                 std::to_string(job.settings.timeout_ms) + " ms and was stopped" + kept,
             "", out);
        return;
    }
    if (r.signal != 0 || r.status < 0 || r.status > 1) {
        std::string how = r.signal != 0 ? " (signal " + std::to_string(r.signal) + ")"
                                        : " (status " + std::to_string(r.status) + ")";
        fail(s, what, false, 1, "zorvet-lsp: the checker failed on " + what + how + kept,
             as_utf8(r.err.substr(0, 4096)), out);
        return;
    }
    // Status 1 without a total line (zorvet-json writes none: without a
    // finding): nothing was checked (a usage report).
    if (r.status == 1 && (output.json ? output.findings == 0 : !output.total)) {
        fail(s, what, true, 1, "zorvet-lsp: the checker did not check: " + first_line(r.err) + kept,
             as_utf8(r.err.substr(0, 4096)), out);
        return;
    }
    // Output of another shape is not the checker's, or not all of it.
    if (output.has_stray) {
        fail(s, what, true, 1,
             "zorvet-lsp: the checker printed a line it never prints: " + as_utf8(output.stray) +
                 kept,
             "", out);
        return;
    }
    if (r.status == 1 && output.findings == 0) {
        fail(s, what, true, 1,
             "zorvet-lsp: the checker ended with status 1 and a total line but printed no "
             "finding" +
                 kept,
             "", out);
        return;
    }
    std::vector<PlacedFinding> placed;
    std::string bad;
    if (output.json && !parse_placed_findings(output.kept, placed, bad)) {
        fail(s, what, true, 1,
             "zorvet-lsp: the checker printed a line it never prints: " + as_utf8(bad) + kept, "",
             out);
        return;
    }
    clear_failures(s, what, true);
    if (!job.folder.empty()) publish_info(s, job.folder, r.err, info_text, out);
    if (!current) return;
    Document& doc = it->second;
    // Errors are not capped by the checker; an editor needs no more than these.
    std::vector<Finding> findings;
    if (!output.json) findings = parse_findings(output.kept, {"standard input"});
    const size_t got = output.json ? placed.size() : findings.size();
    if (got > max_diagnostics || output.findings > max_diagnostics) {
        out.push_back(log_json(2, "zorvet-lsp: " + what + ": " + std::to_string(output.findings) +
                                      " findings; the first " + std::to_string(max_diagnostics) +
                                      " are shown"));
        if (findings.size() > max_diagnostics) findings.resize(max_diagnostics);
        if (placed.size() > max_diagnostics) placed.resize(max_diagnostics);
    }
    doc.diagnostics = output.json ? placed_diagnostics(placed, job.text, checked, reading)
                                  : finding_diagnostics(findings, job.text, reading);
    doc.checked = std::move(job.text);
    publish(s, doc, out);
    // Whatever else the checker said (a read fault) is for the user to see.
    std::string said;
    for (std::string_view line : split_lines(r.err))
        if (line.substr(0, 8) != ".zorvet:") said += std::string(line) + "\n";
    if (!said.empty())
        out.push_back(
            log_json(r.status == 0 ? 3 : 1, "zorvet-lsp: " + what + ":\n" + as_utf8(said)));
}

// Documents whose last check read an info file that has changed since, or
// that would now read another, are checked again: not every editor reports
// the saves of a .zorvet, and edits outside the editor may go unreported.
void notice_info_changes(Session& s, const std::string& checking) {
    struct Seen {
        std::string uri, path;
        InfoStamp stamp;
    };
    std::vector<Seen> seen;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        for (const auto& [uri, doc] : s.documents)
            if (doc.is_tex && doc.info_stamp && !doc.pending && uri != checking &&
                !doc.path.empty())
                seen.push_back({uri, doc.path, *doc.info_stamp});
    }
    std::map<std::string, InfoStamp> now;  // by the document's folder
    std::vector<std::string> changed;
    for (const Seen& d : seen) {
        std::string folder = parent_folder(d.path);
        auto at = now.find(folder);
        if (at == now.end())
            at = now.emplace(folder, info_stamp_of(info_folder_of(s, d.path))).first;
        if (!(at->second == d.stamp)) changed.push_back(d.uri);
    }
    if (changed.empty()) return;
    std::lock_guard<std::mutex> hold(s.lock);
    for (const std::string& uri : changed) {
        auto it = s.documents.find(uri);
        if (it != s.documents.end() && !it->second.pending) schedule_check(s, it->second, 0);
    }
}

void work(Session& s) {
    std::unique_lock<std::mutex> hold(s.lock);
    while (!s.stopping) {
        Clock::time_point until;
        std::optional<Job> job = next_job(s, until);
        if (!job) {
            s.wake.wait_until(hold, until);
            continue;
        }
        s.running_uri = job->info_only ? "" : job->uri;
        s.cancel_running = false;
        hold.unlock();
        try {
            if (!job->info_only) notice_info_changes(s, job->uri);
            run_job(s, *job);
        } catch (const std::exception& e) {
            log_message(s, 1, std::string("zorvet-lsp: a check failed: ") + e.what());
        }
        hold.lock();
    }
}

}  // namespace

bool is_tex_document(const std::string& language, const std::string& path) {
    return language == "tex" || language == "latex" || ends_with(path, ".tex") ||
           ends_with(path, ".ltx");
}

std::string default_checker() {
    std::string folder = own_folder();
    if (!folder.empty()) {
        std::string beside =
            (folder == "/" ? "" : folder) + (windows_paths ? "/zorvet.exe" : "/zorvet");
        if (is_runnable(beside)) return beside;
    }
    return "zorvet";
}

std::string info_folder_of(Session& s, const std::string& path) {
    std::string folder = parent_folder(path);
    std::string stop;
    std::vector<std::string> roots;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        roots = s.workspace_folders;
    }
    // The innermost workspace folder that holds the document.
    for (const std::string& root : roots)
        if (is_within(folder, root) && root.size() > stop.size()) stop = root;
    return find_info_folder(folder, stop);
}

const Settings& settings_for(const Session& s, const std::string& path) {
    const Settings* best = &s.settings;
    size_t depth = 0;
    for (const auto& [folder, settings] : s.folder_settings)
        if (!path.empty() && is_within(path, folder) && folder.size() >= depth) {
            best = &settings;
            depth = folder.size();
        }
    return *best;
}

void start_checks(Session& s) {
    if (s.io.run_checks) s.worker = std::thread([&s] { work(s); });
}

void stop_checks(Session& s) {
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.stopping = true;
        s.cancel_running = true;
    }
    s.wake.notify_all();
    if (s.worker.joinable()) s.worker.join();
}

void schedule_check(Session& s, Document& doc, int delay_ms) {
    if (!doc.is_tex) return;
    doc.pending = true;
    doc.due = Clock::now() + std::chrono::milliseconds(delay_ms);
    ++doc.generation;
    if (s.running_uri == doc.uri) s.cancel_running = true;
    s.wake.notify_all();
}

void recheck_folder(Session& s, const std::string& folder) {
    for (auto& [uri, doc] : s.documents)
        if (!doc.path.empty() && is_within(doc.path, folder)) schedule_check(s, doc, 0);
    s.pending_info.insert(folder);
    s.wake.notify_all();
}

void clear_failures(Session& s, const std::string& what, bool checked) {
    for (auto it = s.failing.begin(); it != s.failing.end();) {
        it->second.having.erase(what);
        bool over = it->second.having.empty() || (checked && it->second.of_checker);
        it = over ? s.failing.erase(it) : std::next(it);
    }
}

void recheck_all(Session& s) {
    for (auto& [uri, doc] : s.documents) schedule_check(s, doc, 0);
}

}  // namespace zorvet
