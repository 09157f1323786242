/*
 * Checks how file names become URIs, how a command line splits into options and one run a file,
 * and how the output of those runs becomes a SARIF log. No checker is started: each test writes
 * the printed text out by hand. The log tests mostly go through log_of, which plans the runs from
 * the arguments, lays the given output and status on them and calls sarif_log; the JSON-lines test
 * fills its CheckerRun itself. The expectations then read the first run of the log, following its
 * indexes into the rules, artifacts and notifications to see that they point at the right entry.
 */
#include "sarif/sarif_log.hpp"

#include <gtest/gtest.h>

#include "companion/messages.hpp"

namespace zorvet {
namespace {

using nlohmann::json;

TEST(ArtifactUri, RelativeInsideTheFolderAbsoluteOutsideEncodedAlways) {
    struct Case {
        const char* name;
        const char* uri;
        bool relative;
    };
    // Each name is resolved against "/repo". Encoding goes byte by byte, so the two bytes of the
    // accented letter give %C3%A8, and a percent sign in a name becomes %25 itself.
    // "/repo/sub/../a.tex" must lose its ".." before it is compared with the folder, or it would
    // not come out as plain "a.tex".
    const Case cases[] = {
        {"paper.tex", "paper.tex", true},
        {"./chapters/one.tex", "chapters/one.tex", true},
        {"/repo/sub/../a.tex", "a.tex", true},
        {"my paper.tex", "my%20paper.tex", true},
        {"th\xc3\xa8se #1.tex", "th%C3%A8se%20%231.tex", true},
#ifndef _WIN32                           // on Windows a:1.tex is a name on drive A:
        {"a:1.tex", "a%3A1.tex", true},  // no scheme read into it
#endif
        {"-draft%.tex", "-draft%25.tex", true},
        {"../other/b.tex", "file:///other/b.tex", false},
        {"/tmp/x y.tex", "file:///tmp/x%20y.tex", false},
        {"/repository/a.tex", "file:///repository/a.tex", false},  // a prefix is not a folder
    };
    for (const Case& c : cases) {
        ArtifactUri got = artifact_uri(c.name, "/repo");
        EXPECT_EQ(got.uri, c.uri) << c.name;
        EXPECT_EQ(got.relative, c.relative) << c.name;
    }
    // The folder flag adds the closing slash, but the root already ends in one and must not get a
    // second.
    EXPECT_EQ(file_uri("/home/a b", true), "file:///home/a%20b/");
    EXPECT_EQ(file_uri("/", true), "file:///");
}

TEST(PlanRuns, FollowTheCheckersCommandLineOneRunAFile) {
    struct Case {
        std::vector<std::string> args, options, run_arguments, printed;
    };
    // The first file argument ends the options: after "-" or "a.tex", even "-x.tex" and "-e" are
    // files, and they are run and printed with "./" in front. With no file left over, one run of
    // standard input is planned, so the list of runs is not empty even for no arguments.
    const Case cases[] = {
        {{}, {}, {"-"}, {"standard input"}},
        {{"-a", "-m2e"}, {"-a", "-m2e"}, {"-"}, {"standard input"}},
        {{"-e", "-", "-x.tex"}, {"-e"}, {"-", "./-x.tex"}, {"standard input", "./-x.tex"}},
        {{"a.tex", "-e"}, {}, {"a.tex", "./-e"}, {"a.tex", "./-e"}},
        {{"standard input"}, {}, {"standard input"}, {"standard input"}},
    };
    for (const Case& c : cases) {
        RunPlan plan = plan_runs(c.args);
        EXPECT_EQ(plan.options, c.options);
        std::vector<std::string> run_arguments, printed;
        for (const FileRun& f : plan.files) {
            run_arguments.push_back(run_argument(f));
            printed.push_back(f.printed);
        }
        EXPECT_EQ(run_arguments, c.run_arguments);
        EXPECT_EQ(printed, c.printed);
    }
    // A real file of that name is not standard input.
    EXPECT_FALSE(plan_runs({"standard input"}).files[0].standard_input);
}

// What one file's run printed.
struct Printed {
    // The cases fill this by position, as {out, err, status}. Both texts have the same type, so
    // swapping them would still compile and feed findings in as standard error.
    std::string out, err;
    int status = 0;
};

// The log of a check with these arguments, each file's run having printed
// what runs holds for it.
json log_of(std::vector<std::string> args, const std::vector<Printed>& runs) {
    CheckerRun run;
    run.args = std::move(args);
    run.folder = "/repo";
    // Planned from run.args, which therefore has to be set first. The options are dropped here,
    // but still reach sarif_log inside args.
    run.files = plan_runs(run.args).files;
    // An ASSERT macro returns without a value and cannot stand in a function that returns json.
    // The mismatch is therefore only recorded, and the loop below stops at the shorter of the two
    // lists.
    EXPECT_EQ(run.files.size(), runs.size());
    for (size_t i = 0; i < run.files.size() && i < runs.size(); ++i) {
        run.files[i].out = runs[i].out;
        run.files[i].err = runs[i].err;
        run.files[i].status = runs[i].status;
    }
    return sarif_log(run, "1.0.0");
}

// Shorthand for a check of one run. The arguments must plan exactly one: a single file, or options
// alone such as {"-x"}, which stand for standard input.
json log_of(const std::string& out, const std::string& err, int status,
            std::vector<std::string> args) {
    return log_of(std::move(args), {{out, err, status}});
}

TEST(SarifLog, EveryFindingMessageIsARuleWithTheTablesTexts) {
    json driver = log_of("", "", 0, {"a.tex"})["runs"][0]["tool"]["driver"];
    size_t findings = 0;
    for (const Message& m : messages()) {
        if (m.group != MessageGroup::finding) continue;
        // The rules must keep the table's order with the other message groups left out, so the
        // counter moves on for findings only. A missing rule fails here on its id; a surplus one
        // is caught by the size check after the loop.
        const json& rule = driver["rules"][findings++];
        EXPECT_EQ(rule["id"], m.id);
        EXPECT_EQ(rule["shortDescription"]["text"], m.format);
        EXPECT_EQ(rule["fullDescription"]["markdown"], m.explanation);
        // Searching backwards from position 0 can match only at the start, so this asks that the
        // help begins with the explanation and lets more text follow.
        EXPECT_EQ(rule["help"]["markdown"].get<std::string>().rfind(m.explanation, 0), 0u);
        // Any type but "Warning" counts as an error, the empty one included.
        EXPECT_EQ(rule["defaultConfiguration"]["level"], m.type == "Warning" ? "warning" : "error");
    }
    EXPECT_EQ(driver["rules"].size(), findings);
    EXPECT_EQ(driver["rules"][0]["name"], "OutsideMath");
    EXPECT_FALSE(driver["rules"][16].contains("name")) << driver["rules"][16]["id"];  // unmatched
    // Code spans lose their backticks in the plain texts.
    EXPECT_EQ(driver["rules"][0]["fullDescription"]["text"].get<std::string>().find('`'),
              std::string::npos);
    EXPECT_EQ(driver["version"], "1.0.0");
}

TEST(SarifLog, FindingsBecomeResultsAtTheirFileAndLine) {
    // The empty line belongs to the first message, whose expected text thus ends in a line feed.
    // The closing count of errors is no finding and must give no result.
    std::string out =
        "a b.tex:3: Warning: bad token \xc3\n"
        "\n"
        "a b.tex:4: >>>> stack overflow\n"
        "There is 1 error in total\n";
    // "-e" is an option, so the two outputs belong to "a b.tex" and "-", which become artifacts 0
    // and 1.
    json log = log_of({"-e", "a b.tex", "-"},
                      {{out, "", 1}, {"standard input:12: Error: unmatched {\n", "", 0}});
    const json& run = log["runs"][0];
    // Fatal on purpose: the loop reads three entries through a const reference, where an index
    // past the end is undefined.
    ASSERT_EQ(run["results"].size(), 3u);
    const json& rules = run["tool"]["driver"]["rules"];
    struct Want {
        const char* rule;
        const char* level;
        const char* text;
        int line;
        int artifact;
    };
    const Want want[] = {{"bad-token", "warning", "bad token \xc3\n", 3, 0},
                         {"stack-overflow", "error", ">>>> stack overflow", 4, 0},
                         {"unmatched", "error", "unmatched {", 12, 1}};
    for (size_t i = 0; i < 3; ++i) {
        const json& r = run["results"][i];
        EXPECT_EQ(r["ruleId"], want[i].rule);
        EXPECT_EQ(rules[r["ruleIndex"].get<size_t>()]["id"], want[i].rule);
        EXPECT_EQ(r["level"], want[i].level);
        EXPECT_EQ(r["message"]["text"], want[i].text);
        const json& loc = r["locations"][0]["physicalLocation"];
        EXPECT_EQ(loc["region"]["startLine"], want[i].line);
        EXPECT_EQ(loc["artifactLocation"]["index"], want[i].artifact);
    }
    EXPECT_EQ(run["artifacts"][0]["roles"], json::array({"analysisTarget"}));
    EXPECT_EQ(run["artifacts"][0]["location"],
              (json{{"uri", "a%20b.tex"}, {"uriBaseId", "%SRCROOT%"}}));
    EXPECT_EQ(run["artifacts"][1]["location"], (json{{"uri", "stdin"}}));
    EXPECT_EQ(run["originalUriBaseIds"]["%SRCROOT%"]["uri"], "file:///repo/");
    // The statuses 1 and 0 give 1 as the worst. Findings alone do not make the run a failure, so
    // executionSuccessful stays true.
    EXPECT_EQ(run["invocations"][0]["exitCode"], 1);
    EXPECT_EQ(run["invocations"][0]["executionSuccessful"], true);
}

TEST(SarifLog, ResultsOfJsonLinesCarryTheirColumnsInDeclaredUtf16Units) {
    CheckerRun run;
    run.args = {"f.tex"};
    run.folder = "/repo";
    run.files = plan_runs(run.args).files;
    run.json_lines = true;
    // The first object has column 6 but column_utf16 5, so the expected startColumn 5 shows which
    // one is used. The second has its message twice, and the hex form wins because it keeps the
    // raw byte ff that the JSON text had to replace. The third has neither id nor columns: its
    // rule is found from the message, and its region holds a line only.
    run.files[0].out =
        R"({"file":"f.tex","line":2,"column":6,"end_column":7,"column_utf16":5,)"
        R"("end_column_utf16":6,"offset":9,"length":1,"type":"Warning","severity":"warning",)"
        R"("message":"'_' outside math mode","id":"outside-math"})"
        "\n"
        R"({"file":"f.tex","line":1,"column":1,"end_column":2,"column_utf16":1,)"
        R"("end_column_utf16":2,"offset":0,"length":1,"type":"Warning","severity":"warning",)"
        R"("message":"bad token \ufffd","message_hex":"62616420746f6b656e20ff","id":"bad-token"})"
        "\n"
        R"({"file":"f.tex","line":3,"type":"","severity":"error","message":">>>> stack overflow"})"
        "\n"
        "not json\n";
    json log = sarif_log(run, "1.0.0");
    const json& r = log["runs"][0];
    EXPECT_EQ(r["columnKind"], "utf16CodeUnits");
    ASSERT_EQ(r["results"].size(), 3u);
    EXPECT_EQ(r["results"][0]["ruleId"], "outside-math");
    EXPECT_EQ(r["results"][0]["locations"][0]["physicalLocation"]["region"],
              (json{{"startLine", 2}, {"startColumn", 5}, {"endColumn", 6}}));
    EXPECT_EQ(r["results"][1]["ruleId"], "bad-token");
    EXPECT_EQ(r["results"][1]["message"]["text"], "bad token \xff");
    EXPECT_EQ(r["results"][2]["ruleId"], "stack-overflow");
    EXPECT_EQ(r["results"][2]["locations"][0]["physicalLocation"]["region"],
              (json{{"startLine", 3}}));
    // The line that is no JSON is told as a fault of the run.
    const json& notes = r["invocations"][0]["toolExecutionNotifications"];
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back()["message"]["text"], "not json");
    // The run's own status is 0 here; the unreadable line alone makes it unsuccessful.
    EXPECT_EQ(r["invocations"][0]["executionSuccessful"], false);
}

TEST(SarifLog, EachRunIsReadUnderItsFilesOwnName) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<Printed> runs;
        std::vector<std::string> uris;  // the artifact of each result
        int status;
        bool successful;
    };
    // In the first case both runs print the same name, so only the run a line came from can tell
    // the file from standard input. In the second the name itself holds a line feed, so output cut
    // at line feeds before the name is matched would lose both findings. In the third the "./" of
    // the printed name must not reach the URI. The last has statuses 0, 2 and 1, and 2 wins.
    const Case cases[] = {
        {"a file named standard input",
         {"standard input", "-"},
         {{"standard input:1: Error: unmatched {\n", "", 1},
          {"standard input:2: Error: unmatched }\n", "", 1}},
         {"standard%20input", "stdin"},
         1,
         true},
        {"a name with a line feed",
         {"a\nb.tex"},
         {{"a\nb.tex:1: Warning: '_' outside math mode\na\nb.tex:2: Error: unmatched {\n", "", 1}},
         {"a%0Ab.tex", "a%0Ab.tex"},
         1,
         true},
        {"a name that begins with -, checked as ./NAME",
         {"a.tex", "-b.tex"},
         {{"", "", 0}, {"./-b.tex:3: Error: unmatched {\n", "", 1}},
         {"-b.tex"},
         1,
         true},
        {"the worst status of the runs",
         {"a.tex", "b.tex", "c.tex"},
         {{"", "", 0}, {"", "zorvet: cannot read `b.tex': Is a directory\n", 2}, {"", "", 1}},
         {},
         2,
         false},
    };
    for (const Case& c : cases) {
        const json run = log_of(c.args, c.runs)["runs"][0];
        std::vector<std::string> uris;
        for (const json& r : run["results"]) {
            size_t at = r["locations"][0]["physicalLocation"]["artifactLocation"]["index"];
            uris.push_back(run["artifacts"][at]["location"]["uri"]);
        }
        EXPECT_EQ(uris, c.uris) << c.name;
        EXPECT_EQ(run["invocations"][0]["exitCode"], c.status) << c.name;
        EXPECT_EQ(run["invocations"][0]["executionSuccessful"], c.successful) << c.name;
    }
    // A faulty option faults every run: its report is told once.
    const std::string usage = "zorvet: error in option parameter -x\nCall is: zorvet \n file ...\n";
    json once = log_of({"-x", "a.tex", "b.tex"}, {{"", usage, 1}, {"", usage, 1}})["runs"][0];
    EXPECT_EQ(once["invocations"][0]["toolExecutionNotifications"].size(), 1u);
}

TEST(SarifLog, StandardErrorBecomesNotifications) {
    struct Case {
        const char* name;
        std::string err;
        int status;
        std::vector<std::string> levels;
        std::vector<std::string> ids;  // "" for no descriptor
        bool successful;
    };
    // The checks after the loop take cases[0] and cases[2] by position, so new cases belong at the
    // end. Status 1 is a failure here, where the notifications are errors, though it was a success
    // with findings alone.
    const Case cases[] = {
        {"info faults, each once",
         ".zorvet:2: unknown key `mathpars' in info file\n"
         ".zorvet:2: unknown key `mathpars' in info file\n"
         ".zorvet:0: info file .zorvet too large; tail ignored in info file\n",
         0,
         {"warning", "warning"},
         {"info-unknown-key", "info-too-large"},
         true},
        {"a file that cannot be opened",
         "zorvet: cannot open file `nosuch.tex'; file skipped\n",
         1,
         {"error"},
         {"cannot-open"},
         false},
        {"the usage report as one",
         "zorvet: error in option parameter -x\nCall is: zorvet \n\t-a\t(for all)\n file ...\n",
         1,
         {"error"},
         {"option-error"},
         false},
        {"no integer",
         "zorvet: no integer in m-option\nCall is: zorvet \n",
         1,
         {"error"},
         {"option-no-integer"},
         false},
        {"an input that cannot be read",
         "zorvet: cannot read `.': Is a directory\n",
         2,
         {"error"},
         {"cannot-read"},
         false},
        {"an unknown line", "something else\n", 0, {"note"}, {""}, true},
    };
    for (const Case& c : cases) {
        json run = log_of("", c.err, c.status, {"a.tex"})["runs"][0];
        const json& inv = run["invocations"][0];
        const json& notes = inv["toolExecutionNotifications"];
        ASSERT_EQ(notes.size(), c.levels.size()) << c.name;
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i]["level"], c.levels[i]) << c.name;
            if (c.ids[i].empty()) {
                EXPECT_FALSE(notes[i].contains("descriptor")) << c.name;
                continue;
            }
            EXPECT_EQ(notes[i]["descriptor"]["id"], c.ids[i]) << c.name;
            size_t at = notes[i]["descriptor"]["index"];
            EXPECT_EQ(run["tool"]["driver"]["notifications"][at]["id"], c.ids[i]) << c.name;
        }
        EXPECT_EQ(inv["executionSuccessful"], c.successful) << c.name;
    }
    // The whole report, tabs and inner line feeds included, is one message; only its last line
    // feed is dropped.
    json usage = log_of("", cases[2].err, 1, {"-x"})["runs"][0];
    EXPECT_EQ(usage["invocations"][0]["toolExecutionNotifications"][0]["message"]["text"],
              "zorvet: error in option parameter -x\nCall is: zorvet \n\t-a\t(for all)\n file ...");

    // An info fault points at its line of .zorvet; one of line 0 at the file.
    json info = log_of("", cases[0].err, 0, {"a.tex"})["runs"][0];
    const json& notes = info["invocations"][0]["toolExecutionNotifications"];
    const json& at_line = notes[0]["locations"][0]["physicalLocation"];
    EXPECT_EQ(at_line["artifactLocation"]["uri"], ".zorvet");
    EXPECT_EQ(at_line["artifactLocation"]["uriBaseId"], "%SRCROOT%");
    EXPECT_EQ(at_line["region"]["startLine"], 2);
    // notes[1] comes from the line numbered 0. SARIF lines start at 1, so the location names the
    // file without a region.
    EXPECT_FALSE(notes[1]["locations"][0]["physicalLocation"].contains("region"));
    EXPECT_EQ(info["artifacts"].size(), 2u);  // a.tex and .zorvet, each once
}

TEST(SarifLog, OutputOfAnyBytesGivesAValidLog) {
    using namespace std::string_literals;
    const std::string outs[] = {
        "a.tex:0: Warning: bad token \x01\n",
        "a.tex:99999999999999999999: Error: unmatched {\n",
        "a.tex:2: Error: unmatched \xff\xfe\0\n\n\n"s,
        "a.tex:3: Warning: no such message\n",
        "a.tex:",
    };
    for (const std::string& out : outs) {
        json log = log_of({"\xff.tex", "a.tex"},
                          {{"", "", 0}, {out, "\xc3(\0.zorvet:1: x in info file\n"s, 1}});
        // Messages may carry raw bytes, and dump by default throws on invalid UTF-8. The replace
        // handler writes U+FFFD for them instead.
        std::string text = log.dump(-1, ' ', false, json::error_handler_t::replace);
        json again = json::parse(text);  // throws if the dump is not valid JSON
        for (const json& r : again["runs"][0]["results"]) {
            EXPECT_TRUE(r.contains("ruleId")) << text;
            // Holds the physicalLocation, whose region may be absent. If there is one, its line
            // must be at least 1, whatever number was printed.
            const json& region = r["locations"][0]["physicalLocation"];
            if (region.contains("region")) {
                EXPECT_GE(region["region"]["startLine"], 1) << text;
            }
        }
    }
}

}  // namespace
}  // namespace zorvet
