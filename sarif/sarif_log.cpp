#include "sarif/sarif_log.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "companion/findings.hpp"
#include "companion/messages.hpp"
#include "companion/paths.hpp"

namespace zorvet {

namespace {

using nlohmann::json;

constexpr std::string_view srcroot = "%SRCROOT%";
constexpr std::string_view stdin_name = "standard input";

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string level_of(std::string_view type) {
    return type == "Warning" ? "warning" : "error";
}

// "def-missing-brace" -> "DefMissingBrace": rule names are PascalCase.
std::string pascal_case(std::string_view id) {
    std::string name;
    bool up = true;
    for (char c : id) {
        if (c == '-') {
            up = true;
            continue;
        }
        name += up && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        up = false;
    }
    return name;
}

// Markdown's code spans as plain text: the backticks that open and close
// one go, what they quote stays.
std::string plain_text(std::string_view markdown) {
    std::string text;
    size_t i = 0;
    while (i < markdown.size()) {
        if (markdown[i] != '`') {
            text += markdown[i++];
            continue;
        }
        size_t run = markdown.find_first_not_of('`', i) - i;
        if (i + run >= markdown.size()) run = markdown.size() - i;
        std::string_view fence = markdown.substr(i, run);
        size_t close = markdown.find(fence, i + run);
        while (close != std::string_view::npos && close + run < markdown.size() &&
               markdown[close + run] == '`')
            close = markdown.find(fence, close + run + 1);
        if (close == std::string_view::npos) {
            text += fence;
            i += run;
            continue;
        }
        std::string_view inner = markdown.substr(i + run, close - i - run);
        if (inner.size() >= 2 && inner.front() == ' ' && inner.back() == ' ')
            inner = inner.substr(1, inner.size() - 2);
        text += inner;
        i = close + run;
    }
    return text;
}

// The table's example, "INPUT<br>OUTPUT", as a sentence.
std::string example_sentence(std::string_view example) {
    size_t br = example.find("<br>");
    if (br == std::string_view::npos) return "Example: " + std::string(example);
    return "Example: " + std::string(example.substr(0, br)) + " gives " +
           std::string(example.substr(br + 4));
}

json descriptor(const Message& m) {
    std::string example = example_sentence(m.example);
    json d = {
        {"id", m.id},
        {"shortDescription", {{"text", m.format}}},
        {"fullDescription", {{"text", plain_text(m.explanation)}, {"markdown", m.explanation}}},
        {"help",
         {{"text", plain_text(m.explanation) + "\n\n" + plain_text(example)},
          {"markdown", m.explanation + "\n\n" + example}}},
    };
    // A name that differs from the id in case only would be the id again.
    std::string name = pascal_case(m.id);
    if (!std::equal(name.begin(), name.end(), m.id.begin(), m.id.end(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        d["name"] = name;
    // Info-file faults count as no error; every other message is one.
    std::string level = m.group == MessageGroup::info ? "warning" : level_of(m.type);
    d["defaultConfiguration"] = {{"level", level}};
    return d;
}

// The table's messages of the wanted groups with their index in that list.
struct Descriptors {
    json list = json::array();
    std::map<std::string, size_t, std::less<>> index;
};

Descriptors descriptors(bool findings) {
    Descriptors d;
    for (const Message& m : messages()) {
        if ((m.group == MessageGroup::finding) != findings) continue;
        d.index[m.id] = d.list.size();
        d.list.push_back(descriptor(m));
    }
    return d;
}

// The artifacts a log refers to, each listed once.
struct Artifacts {
    json list = json::array();
    std::map<std::string, size_t> index;  // by URI
};

// roles: what the artifact was to the run, for its entry in the list.
json artifact_location(Artifacts& artifacts, const ArtifactUri& where, json roles) {
    auto [at, added] = artifacts.index.try_emplace(where.uri, artifacts.list.size());
    json location = {{"uri", where.uri}};
    if (where.relative) location["uriBaseId"] = srcroot;
    if (added) artifacts.list.push_back({{"location", location}, {"roles", std::move(roles)}});
    location["index"] = at->second;
    return location;
}

// A finding with its columns in UTF-16 code units, from 1, the end
// excluded; 0 when the run told none.
json physical_location(json artifact, long long line, long long column = 0,
                       long long end_column = 0) {
    json physical = {{"artifactLocation", std::move(artifact)}};
    if (line > 0) physical["region"] = {{"startLine", line}};
    if (line > 0 && column > 0) {
        physical["region"]["startColumn"] = column;
        physical["region"]["endColumn"] = end_column;
    }
    return json::array({{{"physicalLocation", physical}}});
}

// The findings of one run: the checker's lines, or zorvet-json's objects
// with their columns. A line of JSON that cannot be read is kept as a
// finding of no known message, so that it is told, not lost.
std::vector<PlacedFinding> placed_findings(const FileRun& file, bool json_lines) {
    std::vector<PlacedFinding> placed;
    if (!json_lines) {
        for (Finding& f : parse_findings(file.out, {file.printed}))
            placed.push_back({std::move(f)});
        return placed;
    }
    for (std::string_view line : split_lines(file.out)) {
        if (line.empty()) continue;
        PlacedFinding p;
        if (!parse_placed_finding(line, p)) {
            p = PlacedFinding{};
            p.finding.text = std::string(line);
        }
        placed.push_back(std::move(p));
    }
    return placed;
}

// The message of the command-line group that an error line shows, if any:
// "PROGRAM: MESSAGE", where the usage report's message may go on with the
// faulty argument.
const Message* command_line_message(std::string_view line) {
    if (const Message* m = match_message(MessageGroup::command_line, "", line)) return m;
    size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return nullptr;
    std::string_view rest = line.substr(colon + 2);
    if (const Message* m = match_message(MessageGroup::command_line, "", rest)) return m;
    for (const Message& m : messages())
        if (m.group == MessageGroup::command_line && m.format.back() == ' ' &&
            rest.substr(0, m.format.size()) == m.format)
            return &m;
    return nullptr;
}

// The checker's standard error, a notification per report: lines that
// belong to no message (the usage report's option list, the second line of
// an internal error) go on the report before them.
json notifications(std::string_view err, const Descriptors& notes, Artifacts& artifacts,
                   const std::string& folder) {
    json list = json::array();
    for (std::string_view line : split_lines(err)) {
        if (line.empty()) continue;
        json n;
        std::vector<Finding> info = parse_info_faults(line);
        const Message* m = nullptr;
        if (!info.empty()) {
            m = info[0].message;
            n["level"] = "warning";
            n["locations"] =
                physical_location(artifact_location(artifacts, artifact_uri(".zorvet", folder),
                                                    {"userSpecifiedConfiguration"}),
                                  info[0].line);
        } else if ((m = command_line_message(line)) != nullptr ||
                   line.find(">>>> zorvet internal error") != std::string_view::npos) {
            n["level"] = "error";
        } else if (!list.empty()) {
            std::string text = list.back()["message"]["text"];
            list.back()["message"]["text"] = text + "\n" + std::string(line);
            continue;
        } else {
            n["level"] = "note";
        }
        n["message"] = {{"text", line}};
        if (m != nullptr) {
            auto at = notes.index.find(m->id);
            if (at != notes.index.end()) n["descriptor"] = {{"id", m->id}, {"index", at->second}};
        }
        list.push_back(std::move(n));
    }
    return list;
}

}  // namespace

std::string percent_encode_path(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char ch : path) {
        auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c) || c == '/') {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

std::string file_uri(std::string_view absolute_path, bool folder) {
    std::string uri = "file://";
    const std::string_view p = absolute_path;
    if (windows_paths && p.size() >= 2 && p[1] == ':' &&
        ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        // A drive: file:///C:/Users/..., the colon as it is.
        uri += '/';
        uri += p.substr(0, 2);
        absolute_path.remove_prefix(2);
    } else if (windows_paths && p.size() > 2 && p[0] == '/' && p[1] == '/') {
        absolute_path.remove_prefix(2);  // a UNC path: file://server/share/...
    }
    uri += percent_encode_path(absolute_path);
    if (folder && uri.back() != '/') uri += '/';
    return uri;
}

namespace {

// Paths from names in UTF-8 and back, whatever the system's code page.
std::filesystem::path utf8_path(std::string_view s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

std::string utf8_name(const std::filesystem::path& p) {
    const std::u8string s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

ArtifactUri artifact_uri_of_path(std::string_view name, std::string_view folder) {
    namespace fs = std::filesystem;
    const fs::path base = utf8_path(folder).lexically_normal();
    fs::path path = utf8_path(name);
    if (path.is_relative()) path = base / path;
    path = path.lexically_normal();
    auto inside = [](const fs::path& rel) {
        return !rel.empty() && *rel.begin() != ".." && rel != ".";
    };
    fs::path rel = path.lexically_relative(base);
    if (!inside(rel)) {
        // The same folder may be reached over a symbolic link.
        std::error_code e1, e2;
        fs::path real = fs::weakly_canonical(path, e1), real_base = fs::weakly_canonical(base, e2);
        if (!e1 && !e2 && inside(real.lexically_relative(real_base)))
            rel = real.lexically_relative(real_base);
    }
    if (inside(rel)) return {percent_encode_path(utf8_name(rel)), true};
    return {file_uri(utf8_name(path), false), false};
}

}  // namespace

ArtifactUri artifact_uri(std::string_view name, std::string_view folder) {
    try {
        return artifact_uri_of_path(name, folder);
    } catch (const std::filesystem::filesystem_error&) {
        // A name that is no UTF-8, which Windows cannot convert: its bytes.
        const bool absolute =
            !name.empty() && (name[0] == '/' || (name.size() > 1 && name[1] == ':'));
        if (absolute) return {file_uri(name, false), false};
        return {percent_encode_path(name), true};
    }
}

RunPlan plan_runs(const std::vector<std::string>& args) {
    RunPlan plan;
    size_t first = 0;
    while (first < args.size() && args[first].size() > 1 && args[first][0] == '-') ++first;
    plan.options.assign(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(first));
    auto add = [&](const std::string& argument) {
        FileRun file;
        file.argument = argument;
        file.standard_input = argument == "-";
        file.printed = file.standard_input ? std::string(stdin_name) : run_argument(file);
        plan.files.push_back(std::move(file));
    };
    for (size_t i = first; i < args.size(); ++i) add(args[i]);
    if (plan.files.empty()) add("-");
    return plan;
}

std::string run_argument(const FileRun& file) {
    if (file.standard_input) return "-";
    return file.argument[0] == '-' ? "./" + file.argument : file.argument;
}

int worst_status(const std::vector<FileRun>& files) {
    int worst = 0;
    for (const FileRun& f : files) worst = std::max(worst, f.status);
    return worst;
}

json sarif_log(const CheckerRun& run, std::string_view version) {
    Descriptors rules = descriptors(true);
    Descriptors notes = descriptors(false);
    Artifacts artifacts;

    // Each argument is a file of its own, even when two name one file.
    json results = json::array();
    json notes_list = json::array();
    std::set<std::string> told;
    std::vector<json> unknown;
    bool failed = false;
    for (const FileRun& file : run.files) {
        ArtifactUri where = file.standard_input ? ArtifactUri{"stdin", false}
                                                : artifact_uri(file.argument, run.folder);
        json location = artifact_location(artifacts, where, {"analysisTarget"});
        for (const PlacedFinding& p : placed_findings(file, run.json_lines)) {
            const Finding& f = p.finding;
            json loc = physical_location(location, f.line, p.column16, p.end_column16);
            if (f.message == nullptr) {
                // A line of no known message is still told, as the checker's fault.
                unknown.push_back(
                    {{"level", "error"}, {"message", {{"text", f.text}}}, {"locations", loc}});
                continue;
            }
            results.push_back({{"ruleId", f.message->id},
                               {"ruleIndex", rules.index.at(f.message->id)},
                               {"level", level_of(f.type)},
                               {"message", {{"text", f.text}}},
                               {"locations", loc}});
        }
        // The info file is read for each file, and a faulty option faults
        // every run: each report is told once (as the log will show it).
        for (json& n : notifications(file.err, notes, artifacts, run.folder))
            if (told.insert(n.dump(-1, ' ', false, json::error_handler_t::replace)).second)
                notes_list.push_back(std::move(n));
        if (file.status != 0 && file.status != 1) failed = true;
    }

    for (json& n : unknown) notes_list.push_back(std::move(n));
    for (const json& n : notes_list)
        if (n["level"] == "error") failed = true;
    int status = worst_status(run.files);

    json invocation = {{"executionSuccessful", !failed},
                       {"exitCode", status},
                       {"arguments", run.args},
                       {"workingDirectory", {{"uri", file_uri(run.folder, true)}}},
                       {"toolExecutionNotifications", notes_list}};
    json driver = {{"name", "zorvet"},
                   {"version", version},
                   {"semanticVersion", version},
                   {"rules", rules.list},
                   {"notifications", notes.list}};
    json sarif_run = {
        {"tool", {{"driver", driver}}},
        {"invocations", json::array({invocation})},
        {"originalUriBaseIds", {{srcroot, {{"uri", file_uri(run.folder, true)}}}}},
        {"artifacts", artifacts.list},
        {"results", results},
    };
    if (run.json_lines) sarif_run["columnKind"] = "utf16CodeUnits";
    return {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
            {"version", "2.1.0"},
            {"runs", json::array({sarif_run})}};
}

}  // namespace zorvet
