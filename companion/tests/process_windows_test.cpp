// Child processes on Windows (built and run in the Windows build, under
// Wine): the checker named in ZORVET is the child, and its cannot-open
// lines show each argument exactly as it arrived.
#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>  // after windows.h

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "companion/process.hpp"
#include "companion/safefile.hpp"

namespace zorvet {
namespace {

std::string checker() {
    const char* zorvet = std::getenv("ZORVET");
    return zorvet != nullptr ? zorvet : "";
}

TEST(RunChildOnWindows, ArgumentsArriveAsTheyWereGiven) {
    if (checker().empty()) GTEST_SKIP() << "ZORVET names the checker under test";
    const std::string args[] = {"a b.tex",
                                "q\"uote.tex",
                                "end\\",
                                "two\\\\\"x",
                                "\\\\\\\"",
                                "",
                                "tab\there",
                                "\xc3\x9c"
                                "bung.tex",
                                "%PATH%.tex",
                                "^&|<>.tex"};
    ChildRequest r;
    r.argv = {checker()};
    for (const std::string& a : args) r.argv.push_back(a);
    ChildResult c = run_child(r);
    EXPECT_FALSE(c.not_started) << c.error;
    std::string want;
    for (const std::string& a : args)
        want += "zorvet.exe: cannot open file `" + a + "'; file skipped\n";
    EXPECT_EQ(c.err, want);
    EXPECT_EQ(c.status, 1);
}

TEST(RunChildOnWindows, InputFolderAndStatus) {
    if (checker().empty()) GTEST_SKIP() << "ZORVET names the checker under test";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "zorvet-run-child";
    std::filesystem::create_directories(folder);
    if (std::FILE* f = std::fopen((folder / ".zorvet").string().c_str(), "wb")) {
        std::fputs("bogus \\x\n", f);
        std::fclose(f);
    }
    ChildRequest r;
    r.argv = {checker(), "-"};
    r.folder = folder.generic_string();
    // More than a pipe holds, with CR LF line ends that must arrive as they are.
    r.input = std::string(200000, 'x') + "\r\n{\r\n";
    ChildResult c = run_child(r);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out, "standard input:2: Error: unmatched {\nThere is 1 error in total\n");
    EXPECT_EQ(c.err, ".zorvet:1: unknown key `bogus' in info file\n");
    std::filesystem::remove_all(folder);
}

TEST(RunChildOnWindows, BatchFilesMissingProgramsAndFoldersAreRefused) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zorvet-refused";
    std::filesystem::create_directories(folder);
    for (const char* name : {"run.bat", "RUN2.CMD"}) {
        const std::string path = (folder / name).generic_string();
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fputs("@echo off\r\necho ran\r\n", f);
            std::fclose(f);
        }
        ChildRequest r;
        r.argv = {path, "&", "echo", "more"};
        ChildResult c = run_child(r);
        EXPECT_TRUE(c.not_started) << name;
        EXPECT_NE(c.error.find("batch file"), std::string::npos) << c.error;
        EXPECT_EQ(c.out, "") << name;
    }
    ChildRequest r;
    r.argv = {"Z:/nonexistent/zorvet.exe"};
    EXPECT_TRUE(run_child(r).not_started);
    if (!checker().empty()) {
        r.argv = {checker()};
        r.folder = "/Z:/nonexistent";
        ChildResult c = run_child(r);
        EXPECT_TRUE(c.not_started);
        EXPECT_NE(c.error.find("cannot enter folder"), std::string::npos) << c.error;
    }
    std::filesystem::remove_all(folder);
}

// A bare program name is looked up in the folders of PATH only, never in
// the current folder, where a project could have put a program so named.
TEST(RunChildOnWindows, ABareNameIsNotTakenFromTheCurrentFolder) {
    if (checker().empty()) GTEST_SKIP() << "ZORVET names the checker under test";
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "zorvet-planted";
    fs::create_directories(folder);
    fs::copy_file(checker(), folder / "planted.exe", fs::copy_options::overwrite_existing);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    ChildRequest r;
    r.argv = {"planted"};
    ChildResult c = run_child(r);
    fs::current_path(before);
    EXPECT_TRUE(c.not_started);
    EXPECT_NE(c.error.find("PATH"), std::string::npos) << c.error;
    r.argv = {(folder / "planted").generic_string(), "-"};  // by its path it runs
    r.input = "{\n";
    c = run_child(r);
    EXPECT_EQ(c.status, 1) << c.error;
    fs::remove_all(folder);
}

// Processes of the system running the program of that name.
int processes_named(const wchar_t* name) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, name) == 0) ++n;
    CloseHandle(snap);
    return n;
}

// The time limit ends the child and what it started (here cmd.exe and the
// ping it runs for half a minute): the job object takes them all.
TEST(RunChildOnWindows, TheTimeLimitEndsTheWholeTree) {
    ASSERT_EQ(processes_named(L"ping.exe"), 0);
    ChildRequest r;
    r.argv = {"cmd.exe", "/c", "ping -n 30 127.0.0.1 >NUL"};
    r.timeout_ms = 500;
    const auto start = std::chrono::steady_clock::now();
    ChildResult c = run_child(r);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(c.not_started) << c.error;
    EXPECT_TRUE(c.timed_out);
    EXPECT_EQ(c.status, -1);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(processes_named(L"ping.exe"), 0);
}

// Reserved device names are never opened, whatever their case or extension.
TEST(ReadRegularFileOnWindows, DeviceNamesAreNoFiles) {
    for (const char* name : {"CON", "nul", "NUL.tex", "com1", "Lpt9.txt", "aux ", "conin$"}) {
        std::string bytes, why;
        EXPECT_EQ(read_regular_file(std::string("/C:/") + name, 100, bytes, why),
                  FileStatus::not_regular)
            << name;
        EXPECT_EQ(open_for_append("/C:", name, why), -1) << name;
    }
    std::string bytes, why;
    EXPECT_EQ(read_regular_file("/C:/zorvet-no-such-file.tex", 100, bytes, why),
              FileStatus::missing);
}

}  // namespace
}  // namespace zorvet
