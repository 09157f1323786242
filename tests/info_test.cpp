/*
 * Checks how the table of command records is built, extended from a `.zorvet` file in the current
 * directory, and looked up by key and name. The fixture moves the process into a fresh directory,
 * so a test controls the info file by writing or removing it there. Typically a test writes a
 * text, lets fill_info_list read it, compares standard error with the exact messages, then probes
 * the table by lookup or by index. The table is shared by the tests and each reading replaces the
 * one before, so a lookup belongs to the latest fill. The last tests run texts through
 * check_stream and hold the fast lookups against a plain walk.
 */
#include "src/info.hpp"

#include "src/gettoken.hpp"
#include "src/zorvet.hpp"
#include "tests/check_output.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zorvet {
namespace {

using namespace std::string_literals;

// Counts up to the record with key 0, which ends the table and is not counted itself. The result
// is therefore also the index of the end record.
int n_records() {
    int n = 0;
    while (info_table()[n].key != 0) ++n;
    return n;
}

// The plain first-match walk that the fast lookup must agree with.
const char* linear_lookup(int key, const char* name) {
    // Table order decides between duplicates: built-in records stand before those of the info
    // file, so a built-in one wins. The stored pointer is returned, not a copy, which lets a
    // caller tell two records with equal value texts apart.
    for (const InfoRecord* r = info_table(); r->key != 0; ++r)
        if (r->key == key && std::strcmp(r->name, name) == 0) return r->value;
    return nullptr;
}

// Runs each test in a fresh temporary directory, where ".zorvet" can be
// written; afterwards the table holds the built-in records again.
class InfoFile : public testing::Test {
  protected:
    // The info file is found by its relative name, so the current directory of the whole process
    // has to change. Tests of this fixture must not run at the same time in threads of one
    // process.
    void SetUp() override {
        namespace fs = std::filesystem;
        std::error_code error;
        old_dir_ = fs::current_path(error);
        ASSERT_FALSE(error);
        const fs::path temp = fs::temp_directory_path(error);
        ASSERT_FALSE(error);
        // A new folder of this process's own.
        for (int i = 0; dir_.empty() && i < 1000; ++i) {
            // std::rand is not seeded here, so separate processes may draw the same numbers and
            // meet a folder that is already there. The loop then simply tries the next number, up
            // to 1000 times.
            const fs::path dir = temp / ("zorvet-info-" + std::to_string(std::rand()));
            // create_directory returns false for a directory that already exists, so dir_ is set
            // only to a folder made by this call. TearDown can then remove it without touching one
            // that belongs to another process.
            if (fs::create_directory(dir, error)) dir_ = dir;
        }
        ASSERT_FALSE(dir_.empty());
        fs::current_path(dir_, error);
        ASSERT_FALSE(error);
    }
    void TearDown() override {
        // The order matters: filesystem::remove takes only an empty directory, so the info file
        // goes first, and some systems refuse to remove a directory that is still the current one,
        // so the old one is restored before that.
        std::remove(".zorvet");
        std::error_code error;
        std::filesystem::current_path(old_dir_, error);
        ASSERT_FALSE(error);
        std::filesystem::remove(dir_, error);
        fill_info_list();
    }
    // A function of its own returning void, because the ASSERT macros leave with a plain return
    // and cannot stand in read_info, which returns a string. A failed assertion ends only this
    // function; the caller goes on.
    static void write_info(const std::string& text) {
        // Binary mode keeps the bytes as given, which the cases with CR LF line ends and NUL bytes
        // depend on.
        std::FILE* f = std::fopen(".zorvet", "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        std::fclose(f);
    }
    // Writes ".zorvet", reads it, and returns what was written to stderr.
    static std::string read_info(const std::string& text) {
        write_info(text);
        // Capture starts after the file is written and spans just the reading, so the returned
        // text holds the messages of fill_info_list alone.
        testing::internal::CaptureStderr();
        fill_info_list();
        return testing::internal::GetCapturedStderr();
    }

  private:
    std::filesystem::path old_dir_;
    std::filesystem::path dir_;
};

// Pins the size and order of the built-in table. The group sizes add up to the total, 1 + 5 + 22 +
// 2 + 15 + 84 = 129, so a built-in record added or removed means changing the total, its group and
// the indexes below.
TEST_F(InfoFile, BuiltinRecordsInGroupOrder) {
    testing::internal::CaptureStderr();
    fill_info_list();  // no .zorvet here
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(n_records(), 129);

    // Run lengths of the keys: the groups and their sizes, in table order.
    std::vector<std::pair<int, int>> runs;
    for (const InfoRecord* r = info_table(); r->key != 0; ++r) {
        // A new pair starts whenever the key changes, so a group split in two places yields an
        // extra pair and fails the comparison, even when the total is still right.
        if (runs.empty() || runs.back().first != r->key) runs.push_back({r->key, 0});
        ++runs.back().second;
    }
    const std::vector<std::pair<int, int>> want{{mathpar, 1}, {mathenv, 5}, {skippar, 22},
                                                {skipenv, 2}, {cmdpar, 15}, {blankOK, 84}};
    EXPECT_EQ(runs, want);

    // The indexes follow from the group sizes: the skippar group starts at 1 + 5 = 6, the last
    // record is at 128 and the end record at 129.
    const InfoRecord* t = info_table();
    EXPECT_STREQ(t[0].name, R"(\ensuremath)");
    EXPECT_STREQ(t[0].value, "1");
    EXPECT_STREQ(t[6].name, R"(\begin{array})");
    EXPECT_STREQ(t[12].name, R"(\newenvironment)");
    EXPECT_STREQ(t[128].name, R"(\relax)");
    EXPECT_STREQ(t[129].name, "");  // the built-in end record
    EXPECT_STREQ(t[129].value, "");
    for (int i = 0; i < 129; ++i) {
        EXPECT_EQ(t[i].name[0], '\\') << i;
        EXPECT_NE(t[i].value, nullptr) << i;
    }
}

using InfoLookup = InfoFile;  // in an empty directory: the built-in records only

TEST_F(InfoLookup, BuiltinValues) {
    struct Case {
        int key;
        const char* name;
        const char* value;  // null: no record
    };
    // Names match whole and by case: a missing closing brace, a trailing blank or one letter less
    // finds nothing. The key must match too, so \label is found under skippar but not under
    // mathpar. Key 0 marks the end of the table and must never yield a record.
    const Case cases[] = {
        {mathpar, R"(\ensuremath)", "1"},
        {mathenv, R"(\begin{eqnarray*})", ""},
        {mathenv, R"(\begin{equation})", ""},
        {mathenv, R"(\begin{equation)", nullptr},
        {mathenv, R"(begin{equation})", nullptr},
        {skipenv, R"(\begin{equation})", nullptr},
        {skippar, R"(\begin{figure})", "0"},
        {skippar, R"(\begin{list})", "2"},
        {skippar, R"(\newenvironment)", "3"},
        {skippar, R"(\label)", "1"},
        {skippar, R"(\label )", nullptr},
        {skippar, R"(\labe)", nullptr},
        {mathpar, R"(\label)", nullptr},
        {blankOK, R"(\label)", nullptr},
        {skippar, R"(\url)", "1"},
        {skipenv, R"(\begin{verbatim*})", "1"},
        {cmdpar, R"(\providecommand*)", "1"},
        {cmdpar, R"(\providecommand)", nullptr},  // the list holds only the starred form
        {cmdpar, R"(\newcommand)", "1"},
        {cmdpar, R"(\renewcommand*)", nullptr},
        {blankOK, R"(\btPrintAll)", ""},
        {blankOK, R"(\large)", ""},
        {blankOK, R"(\Large)", ""},
        {blankOK, R"(\LARGE)", ""},
        {blankOK, R"(\HUGE)", ""},
        {blankOK, R"(\hUGE)", nullptr},
        {blankOK, R"(\em)", ""},
        {blankOK, R"(\e)", nullptr},
        {blankOK, "", nullptr},
        {blankOK, R"(\)", nullptr},
        {blankOK, "em", nullptr},
        {0, "", nullptr},
        {0, R"(\em)", nullptr},
        {7, R"(\em)", nullptr},
        {-1, R"(\label)", nullptr},
    };
    // SetUp changes only the directory, not the table, so the fill has to happen here before the
    // first lookup.
    fill_info_list();
    for (const Case& c : cases) {
        const char* got = value_in_info(c.key, c.name);
        if (c.value == nullptr)
            EXPECT_EQ(got, nullptr) << c.key << " " << c.name;
        else
            EXPECT_STREQ(got, c.value) << c.key << " " << c.name;
    }
}

// A null value and an empty one differ: null expects that no record is found, while an empty text
// expects a record that has no value, such as one written without a value field.
struct Lookup {
    int key;
    const char* name;
    const char* value;  // null: no record
};

// The text in err is compared with the whole of standard error, so an unexpected extra message
// fails a case just as a missing one does. The lookups run afterwards on the table that this text
// left behind.
struct FileCase {
    const char* what;
    std::string text;
    std::string err;
    std::vector<Lookup> lookups;
};

TEST_F(InfoFile, LinesMessagesAndRecords) {
    // Messages carry the line number counted over all lines, skipped ones included: in the third
    // case `foo` is on the sixth line, after a comment, an empty, a blank and two indented lines.
    // An indented record is passed over without a message. A conflict, mathpar against skippar or
    // mathenv against skipenv, is reported but the record is still stored, so both keys then find
    // the name. A repeated key and name keeps the value met first.
    const FileCase cases[] = {
        {"empty file", "", "", {}},
        {"good records",
         "mathpar \\foo 2\nskippar \\bar 1\nblankOK \\baz\nmathenv \\begin{m}\n"
         "skipenv \\begin{s} 1\n",
         "",
         {{mathpar, R"(\foo)", "2"},
          {skippar, R"(\bar)", "1"},
          {blankOK, R"(\baz)", ""},
          {mathenv, R"(\begin{m})", ""},
          {skipenv, R"(\begin{s})", "1"},
          {skippar, R"(\foo)", nullptr}}},
        {"comment, empty, blank and indented lines count",
         "% c\n\n   \n\tmathpar \\x 1\n %\nfoo \\y\n",
         ".zorvet:6: unknown key `foo' in info file\n",
         {{mathpar, R"(\x)", nullptr}}},
        {"keyword differing in case",
         "MathPar \\foo 1\n",
         ".zorvet:1: unknown key `MathPar' in info file\n",
         {{mathpar, R"(\foo)", nullptr}}},
        {"keyword prefix", "math \\foo 1\n", ".zorvet:1: unknown key `math' in info file\n", {}},
        {"cmdpar is no keyword",
         "cmdpar \\foo 1\n",
         ".zorvet:1: unknown key `cmdpar' in info file\n",
         {{cmdpar, R"(\foo)", nullptr}}},
        {"percent inside a line is no comment",
         "x%y \\a\nmathpar \\b% 1\n",
         ".zorvet:1: unknown key `x%y' in info file\n",
         {{mathpar, R"(\b%)", "1"}}},
        {"name without backslash",
         "mathpar foo 1\n",
         ".zorvet:1: foo is not a command in info file\n",
         {}},
        {"name with a format directive",
         "mathpar %s%d\n",
         ".zorvet:1: %s%d is not a command in info file\n",
         {}},
        {"missing name",
         "blankOK\nskippar   \n",
         ".zorvet:1:  is not a command in info file\n.zorvet:2:  is not a command in info file\n",
         {}},
        {"environment without begin",
         "mathenv \\foo\nskipenv \\begin[x]\n",
         ".zorvet:1: \\foo is not an environment command in info file\n"
         ".zorvet:2: \\begin[x] is not an environment command in info file\n",
         {{mathenv, R"(\foo)", nullptr}}},
        {"blank before the brace",
         "mathenv \\begin {foo}\n",
         ".zorvet:1: \\begin is not an environment command in info file\n",
         {}},
        {"begin prefix is enough", "skipenv \\begin{\n", "", {{skipenv, R"(\begin{)", ""}}},
        {"mathpar against a built-in skippar",
         "mathpar \\label 1\n",
         ".zorvet:1: conflicting definition in info file\n",
         {{mathpar, R"(\label)", "1"}, {skippar, R"(\label)", "1"}}},
        {"skipenv against a built-in mathenv",
         "\nskipenv \\begin{equation}\n",
         ".zorvet:2: conflicting definition in info file\n",
         {{skipenv, R"(\begin{equation})", ""}, {mathenv, R"(\begin{equation})", ""}}},
        {"conflict between two info-file records",
         "mathenv \\begin{q}\nskipenv \\begin{q} 1\n"
         "skippar \\m 1\nmathpar \\m 1\n",
         ".zorvet:2: conflicting definition in info file\n"
         ".zorvet:4: conflicting definition in info file\n",
         {{skipenv, R"(\begin{q})", "1"}, {mathpar, R"(\m)", "1"}}},
        {"blankOK and cmdpar never conflict",
         "blankOK \\label\nmathpar \\newcommand 1\n",
         "",
         {{blankOK, R"(\label)", ""}, {mathpar, R"(\newcommand)", "1"}}},
        {"repeating a built-in record changes nothing",
         "skippar \\label 2\nblankOK \\em x\n",
         "",
         {{skippar, R"(\label)", "1"}, {blankOK, R"(\em)", ""}}},
        {"first of two info-file records wins",
         "mathpar \\f 1\nmathpar \\f 2\n",
         "",
         {{mathpar, R"(\f)", "1"}}},
        {"no value field", "mathpar \\foo\n", "", {{mathpar, R"(\foo)", ""}}},
        {"words after the value are ignored",
         "skippar \\foo 2 three four\n",
         "",
         {{skippar, R"(\foo)", "2"}}},
        {"last line without newline",
         "blankOK \\a\nblankOK \\b",
         "",
         {{blankOK, R"(\a)", ""}, {blankOK, R"(\b)", ""}}},
        {"tab, vertical tab and form feed separate fields",
         "mathpar\t\\a\v3\f\nskippar \\b\t \t2\n",
         "",
         {{mathpar, R"(\a)", "3"}, {skippar, R"(\b)", "2"}}},
        {"CR LF line ends",
         "mathpar \\a 1\r\nbad\r\n\r\nblankOK \\c\r\nmathpar \\d\r\n",
         ".zorvet:2: unknown key `bad' in info file\n",
         {{mathpar, R"(\a)", "1"}, {blankOK, R"(\c)", ""}, {mathpar, R"(\d)", ""}}},
        {"bytes from 0x80 are no blanks",
         "mathpar\xa0\\a 1\nblankOK \\b\x85\n",
         ".zorvet:1: unknown key `mathpar\xa0\\a' in info file\n",
         {{blankOK, "\\b\x85", ""}, {blankOK, R"(\b)", nullptr}}},
        {"NUL ends the text",
         "blankOK \\a\nbad\0bad\nblankOK \\b\n"s,
         ".zorvet:2: unknown key `bad' in info file\n",
         {{blankOK, R"(\a)", ""}, {blankOK, R"(\b)", nullptr}}},
        {"NUL as first byte", "\0blankOK \\a\n"s, "", {{blankOK, R"(\a)", nullptr}}},
    };
    // The cases do not build on each other, since each reading starts again from the built-in
    // records. The trace names the failing case.
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_info(c.text), c.err);
        for (const Lookup& l : c.lookups) {
            const char* got = value_in_info(l.key, l.name);
            if (l.value == nullptr)
                EXPECT_EQ(got, nullptr) << l.name;
            else
                EXPECT_STREQ(got, l.value) << l.name;
        }
    }
}

// Only the two blankOK lines among the refused and skipped ones are stored, giving 129 + 2 = 131
// records. They must sit in neighbouring slots, 129 and 130, with the end record moved up behind
// them; a gap would end walks over the table too early.
TEST_F(InfoFile, RefusedLinesLeaveNoTrace) {
    EXPECT_NE(read_info("bad\nmathpar x\nmathenv \\y\nblankOK \\a\n %\nskipenv \\begin {b}\n"
                        "blankOK \\c\n"),
              "");
    // An ASSERT, so that the slots below are looked at only when the count is right.
    ASSERT_EQ(n_records(), 131);
    EXPECT_STREQ(info_table()[129].name, R"(\a)");
    EXPECT_STREQ(info_table()[130].name, R"(\c)");
    EXPECT_EQ(info_table()[131].key, 0);
}

// On POSIX systems opening a directory for reading can succeed and only the read then fails, so
// this is a different path from a missing file. It must still give the built-in records and no
// message.
TEST_F(InfoFile, DirectoryCountsAsAbsent) {
    std::error_code error;
    ASSERT_TRUE(std::filesystem::create_directory(".zorvet", error));
    testing::internal::CaptureStderr();
    fill_info_list();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(n_records(), 129);
    std::filesystem::remove(".zorvet", error);
}

// Makes n valid lines with distinct names, numbered from 0, so that no line repeats another and
// each takes its own slot.
std::string record_lines(int n, const char* prefix) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "blankOK \\" + std::string(prefix) + std::to_string(i) + "\n";
    return text;
}

// The table holds 129 built-in and 127 info-file records, 256 in all, besides the end record. A
// larger built-in set would leave less room here and shift the numbers in these cases.
TEST_F(InfoFile, TableFullAfter127Records) {
    struct Case {
        const char* what;
        std::string tail;  // after 127 good record lines
        std::string err;
    };
    // With the table full, comment lines still pass, but the next line of another kind stops the
    // reading, even an empty one. The message gives the number of the last line taken before it:
    // 127 when the offending line is the 128th, and 129 when two comment lines come between.
    const Case cases[] = {
        {"exactly full", "", ""},
        {"comment lines after a full table", "% one\n%two", ""},
        {"one more record", "blankOK \\extra\n", ".zorvet:127: too many records in info file\n"},
        {"an empty line", "\n", ".zorvet:127: too many records in info file\n"},
        {"a line of blanks", "  \n", ".zorvet:127: too many records in info file\n"},
        {"after comment lines, the number of the last comment", "%a\n%b\n\nbad\n",
         ".zorvet:129: too many records in info file\n"},
        {"lines after it are not read", "bad1\nbad2\n",
         ".zorvet:127: too many records in info file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record count must be the same in each case, whatever the tail holds, and the last
        // record that fits, \r126, must still be found.
        EXPECT_EQ(read_info(record_lines(127, "r") + c.tail), c.err);
        EXPECT_EQ(n_records(), 256);
        EXPECT_STREQ(value_in_info(blankOK, R"(\r126)"), "");
        EXPECT_EQ(value_in_info(blankOK, R"(\extra)"), nullptr);
    }
    // Comment and refused lines take no slot.
    EXPECT_EQ(read_info("%c\nbad\n" + record_lines(127, "r") + "%c\n"),
              ".zorvet:2: unknown key `bad' in info file\n");
    EXPECT_EQ(n_records(), 256);
}

// The limit counts characters of the whole file, comments included. A text of exactly 9999 already
// gives the message although nothing is lost, so 9998 is the longest that is read silently.
TEST_F(InfoFile, TextLimitedTo9999Characters) {
    const std::string too_large =
        ".zorvet:0: info file .zorvet too large; tail ignored in info file\n";
    // Comment lines of 100 characters pad the text up to the cut.
    const std::string comment = "%" + std::string(98, 'c') + "\n";
    std::string pad;
    for (int i = 0; i < 99; ++i) pad += comment;  // 9900 characters

    EXPECT_EQ(read_info(pad + std::string(97, '%') + "\n"), "");  // 9998
    EXPECT_EQ(read_info(pad + std::string(99, '%')), too_large);  // exactly 9999

    // A record crossing the cut is stored cut short; nothing behind it is read.
    const std::string head = pad + "%" + std::string(78, 'x') + "\n";  // 9980 characters
    // After 9980 characters 19 are left: `blankOK ` takes 8, the backslash 1, and the first ten
    // letters the rest. The name is thus stored as \abcdefghij, and the line `bad` behind the cut
    // gives no message.
    EXPECT_EQ(read_info(head + "blankOK \\abcdefghijklmnopqrstuvwxyz\nbad\n"), too_large);
    EXPECT_STREQ(value_in_info(blankOK, R"(\abcdefghij)"), "");
    EXPECT_EQ(value_in_info(blankOK, R"(\abcdefghijklmnopqrstuvwxyz)"), nullptr);
    EXPECT_EQ(n_records(), 130);

    // The message comes before the lines are read, with line number 0.
    EXPECT_EQ(read_info("bad\n" + std::string(20000, '%')),
              too_large + ".zorvet:1: unknown key `bad' in info file\n");
}

// Guards against state carried from one reading to the next: the line number must restart and the
// records must not pile up.
TEST_F(InfoFile, EachReadingStartsFromTheBuiltins) {
    const std::string text = "\nbad\nmathpar \\one 1\nskippar \\label 2\n";
    const std::string err = ".zorvet:2: unknown key `bad' in info file\n";
    EXPECT_EQ(read_info(text), err);
    EXPECT_EQ(read_info(text), err);  // same messages, same line numbers
    // 129 built-in records plus \one and the second \label. The repeated \label takes a slot even
    // though lookups keep finding the built-in one before it.
    EXPECT_EQ(n_records(), 131);

    EXPECT_EQ(read_info("mathpar \\two 2\n"), "");
    EXPECT_EQ(value_in_info(mathpar, R"(\one)"), nullptr);
    EXPECT_STREQ(value_in_info(mathpar, R"(\two)"), "2");
    EXPECT_EQ(n_records(), 130);

    std::remove(".zorvet");
    fill_info_list();
    EXPECT_EQ(value_in_info(mathpar, R"(\two)"), nullptr);
    EXPECT_EQ(n_records(), 129);
}

// Each file is checked with its own reading of the info file, also where
// runs of plain tokens take its commands.
TEST_F(InfoFile, EachFileIsCheckedWithItsOwnReading) {
    // The command is followed by a blank and no brace, so the text gives one warning without a
    // record for \foo and another with a skippar record. The test never fills the table itself;
    // the output can follow the file only because check_stream reads it anew.
    const std::string text = "a \\foo x\n";
    const std::string blank = "in.tex:1: Warning: command \\foo followed by blank\n";
    const std::string parameter = "in.tex:1: Warning: strange or missing  parameter for \\foo\n";
    EXPECT_EQ(check_output(text), blank);
    write_info("skippar \\foo 1\n");
    EXPECT_EQ(check_output(text), parameter);
    std::remove(".zorvet");
    EXPECT_EQ(check_output(text), blank);
}

// Runs of plain tokens read a file as token-by-token handling does under
// the records of the info file too.
TEST_F(InfoFile, RunsFollowTheRecordsOfTheInfoFile) {
    // The cmdpar line is refused as an unknown key, which leaves \def to its built-in treatment.
    // Its message goes to standard error and so stays out of the compared output.
    write_info(
        "skippar \\two 2\nskippar \\one 1\nmathpar \\one 1\nskippar \\zero 0\nblankOK \\ok\n"
        "skippar \\bare 1\nmathenv \\begin{m}\nskipenv \\begin{s}\nskippar \\begin{p} 1\n"
        "cmdpar \\def 1\nskippar \\end{q} 1\nskippar \\longnameone 1\nblankOK \\longnametwoo\n"
        "blankOK \\sixteenbyteword\n");
    // Mixes commands with and without records, with braces directly behind them and after a blank,
    // so that runs have to stop at the right places. \sixteenbyteworx differs from a stored name
    // only in its sixteenth and last byte.
    const std::string text =
        "a \\two{x}{y} b \\one{$z$} c \\zero{w} \\ok d \\bare{v} e \\bare {u} f \\def{\\g}\n"
        "\\begin{m}$\\end{m} \\begin{s}$\\end{s} \\begin{p}{x}\\end{p} \\begin{q}\\end{q}{y}\n"
        "\\ok \\alpha x\n"
        // Long words that share their first eight bytes, and words of 16 and 17 bytes.
        "\\longnametwoo x \\longnameone{v} \\longnamethree y \\longnametwoo z \\longnameone {u}\n"
        "\\sixteenbyteword x \\sixteenbytewordz y \\sixteenbyteworx z\n";
    const std::string with_runs = check_output(text);
    // The switch is global and outlasts the test, so it is turned on again right after the second
    // check. The two outputs must be equal, and the test for a non-empty one keeps two silent
    // checks from passing as agreement.
    set_plain_runs(false);
    const std::string alone = check_output(text);
    set_plain_runs(true);
    EXPECT_EQ(with_runs, alone);
    EXPECT_NE(alone, "");
}

// Probe names: every stored name, and near misses of each.
std::vector<std::string> probe_names() {
    // Reads the table as it stands, so it has to be called after the reading whose names are
    // wanted. The names are copied and do not depend on later readings.
    std::vector<std::string> names{"", "\\", "\\\\", "a", "\\begin{", "\\begin"};
    for (const InfoRecord* r = info_table(); r->key != 0; ++r) {
        const std::string n = r->name;
        names.push_back(n);
        names.push_back(n + "x");
        names.push_back(n + " ");
        // Stored names begin with a backslash, since lines without one are refused, so none is
        // empty and neither substr call can go out of range.
        names.push_back(n.substr(0, n.size() - 1));
        names.push_back(n.substr(1));
        std::string upper = n;
        // Flipping bit 0x20 swaps the case of an ASCII letter, as in \em and \Em; for another
        // character it still gives a different name.
        if (upper.size() > 1) upper[1] = static_cast<char>(upper[1] ^ 0x20);
        names.push_back(upper);
    }
    return names;
}

TEST_F(InfoFile, FastLookupAgreesWithLinearWalk) {
    // Readings of different sizes, each with names repeated under the same
    // key and under others, from the built-ins and from earlier lines.
    std::string many =
        "mathpar \\label 3\nskippar \\label 2\nblankOK \\label\nmathpar \\em 1\n"
        "skipenv \\begin{equation}\nmathenv \\begin{verbatim}\n"
        "blankOK \\em\nmathpar \\q 1\nmathpar \\q 2\nskippar \\q 3\n";
    // Names repeat after 50 lines and keys after 3, so a name comes back under another key: \c0 is
    // blankOK at 0, skippar at 50 and mathpar at 100. Its value is 0 each time, so only comparing
    // pointers shows whether the right record was found.
    for (int i = 0; i < 117; ++i) {  // 127 lines in all: the table is full
        static const char* const keys[] = {"blankOK", "mathpar", "skippar"};
        many += std::string(keys[i % 3]) + " \\c" + std::to_string(i % 50) + " " +
                std::to_string(i % 10) + "\n";
    }
    const std::string readings[] = {
        "",
        "mathpar \\a 1\nmathpar \\a 2\nskippar \\a 3\nblankOK \\ensuremath\n",
        many,
        "blankOK \\x\nblankOK \\y\n",
    };
    // The full table is followed by a reading of two records, so a fast lookup that kept entries
    // from the larger table would disagree with the walk.
    for (const std::string& text : readings) {
        read_info(text);
        for (const std::string& name : probe_names())
            for (int key = -1; key <= 7; ++key) {
                // Same record, not merely the same text: compare the pointers.
                ASSERT_EQ(value_in_info(key, name.c_str()), linear_lookup(key, name.c_str()))
                    << key << " " << name << " after reading " << text.size() << " characters";
            }
        for (const std::string& name : probe_names()) {
            const char* n = name.c_str();
            // A record under one of these three keys is enough. Records under mathenv, skipenv or
            // blankOK do not count, so \em has none until a reading adds it under mathpar.
            const bool any = linear_lookup(mathpar, n) != nullptr ||
                             linear_lookup(skippar, n) != nullptr ||
                             linear_lookup(cmdpar, n) != nullptr;
            ASSERT_EQ(has_parameter_record(n), any) << name;
        }
    }
    // The text gives conflict messages by design, so only the one about a full table is ruled out:
    // it would mean that lines at the end were not read and the lookups were tried on fewer
    // records than intended.
    EXPECT_EQ(read_info(many).find("too many records"), std::string::npos);
}

}  // namespace
}  // namespace zorvet
