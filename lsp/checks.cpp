#include "lsp/checks.hpp"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "companion/findings.hpp"
#include "companion/infofile.hpp"
#include "companion/process.hpp"
#include "companion/safefile.hpp"
#include "lsp/infoedit.hpp"
#include "lsp/uri.hpp"

namespace zorvet {

namespace {

constexpr size_t max_diagnostics = 1000;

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
    unsigned long long generation = 0;
    std::string folder;
    Settings settings;
};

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
    for (auto& [u, doc] : s.documents)
        if (doc.path == path) {
            uri = u;
            doc.diagnostics = diags;
            doc.checked = text;
        }
    nlohmann::json list = nlohmann::json::array();
    for (const Diagnostic& d : diags) list.push_back(diagnostic_json(d));
    std::string shown =
        uri + "\n" + list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto last = s.info_published.find(folder);
    if (last != s.info_published.end() && last->second == shown) return;
    s.info_published[folder] = shown;
    out.push_back(diagnostics_message(uri, list));
}

void publish(const Document& doc, Outbox& out) {
    nlohmann::json list = nlohmann::json::array();
    for (const Diagnostic& d : doc.diagnostics) list.push_back(diagnostic_json(d));
    out.push_back(diagnostics_message(doc.uri, list));
}

// With s.lock held: the next job that is due, or the time to wait for one.
std::optional<Job> next_job(Session& s, Clock::time_point& wait_until) {
    Document* first = nullptr;
    for (auto& [uri, doc] : s.documents)
        if (doc.pending && (first == nullptr || doc.due < first->due)) first = &doc;
    if (first != nullptr && first->due <= Clock::now()) {
        Job job;
        job.uri = first->uri;
        job.path = first->path;
        job.changed = first->changed || first->path.empty();
        job.text = first->text;  // also for a file that is not on disk (yet)
        job.generation = first->generation;
        job.settings = s.settings;
        first->pending = false;
        return job;
    }
    if (!s.pending_info.empty()) {
        Job job;
        job.info_only = true;
        job.folder = *s.pending_info.begin();
        job.settings = s.settings;
        s.pending_info.erase(s.pending_info.begin());
        return job;
    }
    wait_until = first != nullptr ? first->due : Clock::now() + std::chrono::hours(1);
    return std::nullopt;
}

void take_result(Session& s, const Job& job, const ChildResult& r, std::string& bytes,
                 const std::string& info_text, Outbox& out);

void run_job(Session& s, Job& job) {
    std::string bytes;
    Outbox out;
    if (!job.info_only) {
        // Unchanged since opened or saved: the file's own bytes, as the editor
        // may have re-encoded them.
        if (job.changed || !read_document(job.path, bytes, out)) bytes = job.text;
        if (!job.path.empty()) job.folder = info_folder_of(s, job.path);
    }
    ChildRequest req;
    req.argv.push_back(job.settings.checker);
    for (const std::string& o : job.settings.options) req.argv.push_back(o);
    req.argv.push_back("-");
    // Without an info file the document's own folder holds none either (nor
    // do the folders above it, for a document not saved yet).
    req.folder = job.folder;
    if (req.folder.empty() && !job.path.empty()) {
        req.folder = parent_folder(job.path);
        while (req.folder != "/" && access(req.folder.c_str(), X_OK) != 0)
            req.folder = parent_folder(req.folder);
    }
    req.input = bytes;
    req.timeout_ms = job.settings.timeout_ms;
    req.cancel = &s.cancel_running;
    ChildResult r = run_child(req);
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
        take_result(s, job, r, bytes, info_text, out);
    }
    for (const nlohmann::json& m : out) send_message(s, m);
}

// With s.lock held: what a finished check means for the document.
void take_result(Session& s, const Job& job, const ChildResult& r, std::string& bytes,
                 const std::string& info_text, Outbox& out) {
    auto log = [&out](int type, const std::string& text) { out.push_back(log_json(type, text)); };
    const std::string what = job.info_only ? job.folder + "/.zorvet" : job.uri;
    if (r.cancelled) return;
    if (r.not_started) {
        log(1, "zorvet-lsp: " + r.error);
        return;
    }
    if (r.timed_out) {
        log(2, "zorvet-lsp: the check of " + what + " took longer than " +
                   std::to_string(job.settings.timeout_ms) +
                   " ms and was stopped; its diagnostics are those of the last check");
        return;
    }
    if (r.signal != 0 || r.status < 0 || r.status > 2) {
        log(1, "zorvet-lsp: the checker failed on " + what +
                   (r.signal != 0 ? " (signal " + std::to_string(r.signal) + ")"
                                  : " (status " + std::to_string(r.status) + ")") +
                   "; the diagnostics stay as they were");
        return;
    }
    // Status 1 without a total line: nothing was checked (a usage report).
    if (r.status == 1 && r.out.find(" in total\n") == std::string::npos) {
        log(1, "zorvet-lsp: the checker did not check " + what +
                   "; the diagnostics stay as "
                   "they were:\n" +
                   r.err);
        return;
    }
    if (!job.folder.empty()) publish_info(s, job.folder, r.err, info_text, out);
    if (job.info_only) return;
    auto it = s.documents.find(job.uri);
    if (it == s.documents.end() || it->second.generation != job.generation) return;
    Document& doc = it->second;
    // Errors are not capped by the checker; an editor needs no more than these,
    // and reading a million lines back would hold up the checks.
    std::string_view shown = r.out;
    size_t lines = 0, cut = 0;
    while (cut < shown.size() && lines <= 2 * max_diagnostics) {
        cut = shown.find('\n', cut);
        cut = cut == std::string_view::npos ? shown.size() : cut + 1;
        ++lines;
    }
    std::vector<Finding> findings = parse_findings(shown.substr(0, cut), {"standard input"});
    if (findings.size() > max_diagnostics || cut < shown.size()) {
        log(2, "zorvet-lsp: " + what + ": more than " + std::to_string(max_diagnostics) +
                   " findings; the first " + std::to_string(max_diagnostics) + " are shown");
        if (findings.size() > max_diagnostics) findings.resize(max_diagnostics);
    }
    doc.diagnostics = finding_diagnostics(findings, bytes);
    doc.checked = std::move(bytes);
    publish(doc, out);
    // Whatever else the checker said (a usage report for bad options, a read
    // fault) is for the user to see.
    std::string said;
    for (std::string_view line : split_lines(r.err))
        if (line.substr(0, 8) != ".zorvet:") said += std::string(line) + "\n";
    if (!said.empty()) log(r.status == 0 ? 3 : 1, "zorvet-lsp: " + what + ":\n" + said);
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
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        std::string beside = parent_folder(self) + "/zorvet";
        if (access(beside.c_str(), X_OK) == 0) return beside;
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

void recheck_all(Session& s) {
    for (auto& [uri, doc] : s.documents) schedule_check(s, doc, 0);
}

}  // namespace zorvet
