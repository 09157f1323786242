// The state of one conversation with a client: the open documents, the
// settings, the queue of checks and the thread that runs them. The dispatcher
// (server.cpp) and the features (checks, hover, code actions) work on it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lsp/diagnostics.hpp"

namespace zorvet {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string checker;               // program to run
    std::vector<std::string> options;  // option arguments put before "-"
    int timeout_ms = 10000;            // a check running longer is stopped
    int debounce_ms = 100;             // quiet time after a change before its check
};

// What a check knew of the info file it read: where it was, and its size and
// modification time, so that a change of it is noticed.
struct InfoStamp {
    std::string folder;  // empty for none
    bool present = false;
    long long size = 0, mtime_ns = 0;
    bool operator==(const InfoStamp&) const = default;
};

struct Document {
    std::string uri;   // as the client wrote it
    std::string path;  // what the "file:" URI names (others are not kept)
    std::string language;
    std::string text;                     // the editor's text
    std::optional<long long> version;     // the editor's number of that text
    bool changed = false;                 // a didChange since it was opened or last saved
    bool is_tex = false;                  // checked at all
    std::vector<Diagnostic> diagnostics;  // as last published
    std::string checked;                  // the text their ranges are on
    std::optional<InfoStamp> info_stamp;  // of the info file its last check read
    // Scheduling.
    bool pending = false;
    Clock::time_point due{};
    unsigned long long generation = 0;  // goes up with each change of what is to be checked
    // Not open in the editor: a file of a project or of the workspace,
    // checked from its bytes on disk.
    bool on_disk = false;
    // Pulls (pull.cpp): the id of the report its diagnostics were last
    // given in, and the requests that wait for its check.
    unsigned long long result = 0;
    std::vector<nlohmann::json> waiting;
};

// Where output goes and what a session may do; tests and the fuzz target
// turn checking and writing off.
struct SessionIo {
    std::function<void(const std::string& frame)> write;  // one whole frame, at once
    bool run_checks = true;                               // run the checker at all
    bool write_files = true;                              // quick fixes may write the info file
    std::string private_folder;  // when set, quick fixes write nowhere else (the fuzz target's)
    std::string default_checker = "zorvet";
};

struct Session {
    SessionIo io;
    Settings settings;
    // Those of workspace folders, as the client gives them when asked with
    // workspace/configuration: for the documents in them.
    std::map<std::string, Settings> folder_settings;
    bool ask_settings = false;              // the client answers workspace/configuration
    unsigned long long settings_asked = 0;  // numbers those requests
    std::map<std::string, std::vector<std::string>> settings_asks;  // id to the folders asked
    bool initialized = false;                                       // initialize was answered
    bool shutdown = false;                                          // shutdown was answered
    std::optional<int> exit_code;                                   // set by exit
    Encoding encoding = Encoding::utf16;                            // of the columns in messages
    bool markdown_hover = false;                 // the client reads Markdown in hovers
    bool resolve_edit = false;                   // the client asks for a code action's edit later
    bool disabled_actions = false;               // the client shows why a code action is disabled
    bool watch_files = false;                    // the client watches files for us when asked
    bool pull = false;                           // the client asks for diagnostics
    bool refresh_pulls = false;                  // ... and pulls again when asked to
    bool apply_edit = false;                     // the client takes workspace/applyEdit
    bool create_files = false;                   // ... with CreateFile in it
    unsigned long long edits_sent = 0;           // numbers our applyEdit requests
    std::vector<std::string> workspace_folders;  // absolute paths

    std::mutex out_lock;  // one frame at a time on the output
    std::mutex lock;      // guards everything below
    std::condition_variable wake;
    std::map<std::string, Document> documents;  // by URI
    std::set<std::string> pending_info;         // info-file folders to check on their own
    // Info-file folder to what was last published for it (URI and list), so
    // that each check of a document does not publish it again.
    std::map<std::string, std::string> info_published;
    // The failures shown to the user, each with the checks that have it now
    // (a document's URI, an info file's path): shown again only once none has.
    // One of the checker itself, not of a document, ends with any good check.
    struct Failing {
        bool of_checker = false;
        std::set<std::string> having;
    };
    std::map<std::string, Failing> failing;
    std::string settings_fault;      // the last refusal of settings shown
    unsigned long long results = 0;  // numbers the reports of pulled diagnostics
    // Workspace pulls held until a report has news, with what the client had.
    struct WorkspacePull {
        nlohmann::json id;
        std::map<std::string, std::string> had;  // URI to its last result id
    };
    std::vector<WorkspacePull> workspace_pulls;
    unsigned long long refreshes = 0;  // numbers our workspace/diagnostic/refresh requests
    nlohmann::json answering;          // the id of the request being handled
    bool stopping = false;
    std::atomic<bool> cancel_running{false};
    std::string running_uri;  // the document whose check runs now
    std::thread worker;

    // Projects (project.cpp): the files taken up that are not open, by
    // path, with the folder of the main file that reads them and their size
    // and time when last checked.
    struct ProjectFile {
        std::string main_folder;
        long long size = 0, mtime_ns = 0;
    };
    std::map<std::string, ProjectFile> project_files;
    long long project_bytes = 0;
    std::set<std::string> bounds_said;  // the bounds already shown as hit
    bool work_done_progress = false;    // the client shows $/progress we start
    unsigned long long sweeps = 0;      // numbers the checks of the workspace
    std::string sweep_token;            // of the progress shown, as JSON; "" for none
    std::set<std::string> sweep_left;   // the URIs that the check of the workspace awaits
    size_t sweep_total = 0;
};

// Sends one message; safe from any thread.
void send_message(Session& s, const nlohmann::json& message);
void log_message(Session& s, int type, const std::string& text);  // window/logMessage
nlohmann::json log_json(int type, const std::string& text);       // its message
nlohmann::json show_json(int type, const std::string& text);      // window/showMessage

}  // namespace zorvet
