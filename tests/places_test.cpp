#include "src/places.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "src/warning.hpp"
#include "src/zorvet.hpp"
#include "tests/check_output.hpp"
#include "tests/memory_stream.hpp"

namespace zorvet {
namespace {

struct Seen {
    std::string format;
    long long number;
    int token_type, byte;
};
std::vector<Seen> seen;

void keep(const Finding_Report& f) {
    seen.push_back({f.format, f.number, f.token_type, f.byte});
}

struct Place {
    std::string format;
    long long start, length;  // -1, -1: no place
    bool operator==(const Place&) const = default;
};

void PrintTo(const Place& p, std::ostream* os) {
    *os << "{" << p.format << ", " << p.start << ", " << p.length << "}";
}

// Each finding of the document, with the bytes it names: its token, or the
// one byte of the token that it is about.
std::vector<Place> places_of(std::string doc) {
    seen.clear();
    set_finding_observer(keep);
    std::FILE* f = memory_stream(doc);
    check_stream(f, "f.tex");
    std::fclose(f);
    set_finding_observer(nullptr);
    std::vector<Token_Place> tokens;
    for (const Seen& s : seen)
        if (s.number > 0) tokens.push_back({s.number, 0, 0});
    std::sort(tokens.begin(), tokens.end(),
              [](const Token_Place& a, const Token_Place& b) { return a.number < b.number; });
    tokens.push_back({std::numeric_limits<long long>::max(), 0, 0});  // so that all is scanned
    f = memory_stream(doc);
    const long long size = find_token_places(f, tokens.data(), tokens.size());
    std::fclose(f);
    EXPECT_EQ(size, static_cast<long long>(doc.size()));
    std::vector<Place> out;
    for (const Seen& s : seen) {
        auto t = std::find_if(tokens.begin(), tokens.end(),
                              [&](const Token_Place& p) { return p.number == s.number; });
        if (s.number == 0 || t == tokens.end()) {
            out.push_back({s.format, -1, -1});
        } else if (s.byte >= 0) {
            out.push_back({s.format, t->offset + s.byte, 1});
        } else {
            out.push_back({s.format, t->offset, t->length});
        }
    }
    return out;
}

const char* const outside = "'%s' outside math mode";
const char* const blank = "command %s followed by blank";

struct Case {
    const char* name;
    std::string doc;
    std::vector<Place> want;
};

TEST(FindingPlaces, EachFindingNamesTheBytesOfItsOwnToken) {
    const Case cases[] = {
        {"second of two underscores on a line", "a_b c_d\n", {{outside, 1, 1}, {outside, 5, 1}}},
        {"bad byte inside a longer token",
         "x\\begin{a\x01"
         "b}\n\\end{a\x01"
         "b}\n",
         {{"bad token %s", 9, 1}, {"bad token %s", 19, 1}}},
        {"hash",
         "a # b # c\n",
         {{"probably incorrect use of #", 2, 1}, {"probably incorrect use of #", 6, 1}}},
        {"suspect brace: the letter after it",
         "wo{rd} te{xt}\n",
         {{R"(suspect '{'; \ missing?)", 3, 1}, {R"(suspect '{'; \ missing?)", 10, 1}}},
        {"verb broken by the line end: that line feed",
         "a \\verb|x\ny\n",
         {{R"(\verb ended by end of line)", 9, 1}}},
        {"verb followed by a blank after a verb argument",
         "a \\verb|x| \\verb  y\n",
         {{R"(\verb followed by space)", 11, 6}}},
        {"command before a blank, twice on the line",
         "\\foo bar \\foo x\n",
         {{blank, 0, 4}, {blank, 9, 4}}},
        {"unmatched braces at the end of the input",
         "{a\n{b",
         {{"unmatched %s", 0, 1}, {"unmatched %s", 3, 1}}},
        {"carriage returns and a verb argument before the token",
         "a\r\n\\verb+\r+ x_y",
         {{outside, 13, 1}}},
        {"premature end of the input: its last token",
         "x \\ensuremath",
         {{"premature end of file", 2, 11}}},
    };
    for (const Case& c : cases) EXPECT_EQ(places_of(c.doc), c.want) << c.name;
}

TEST(FindingPlaces, ObserverTakesTheFindingsAndNothingIsPrinted) {
    testing::internal::CaptureStdout();
    const auto got = places_of("_ \\foo x {\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(got.size(), 3u);
}

// The scan ends with the last place's token: a finding near the start of a
// long input costs no second scan of all of it.
TEST(FindingPlaces, ScanEndsWithTheLastPlace) {
    std::string doc = "% note\na_b" + std::string(100000, 'x');
    Token_Place places[] = {{3, 0, 0}};  // the comment with its line feed, "a", then "_"
    std::FILE* f = memory_stream(doc);
    EXPECT_EQ(find_token_places(f, places, 1), 9);
    std::fclose(f);
    EXPECT_EQ(places[0].offset, 8);
    EXPECT_EQ(places[0].length, 1);
}

// An observer that lets the findings be printed sees each printed line once,
// in its order, and the output and the error count are the checker's own.
TEST(FindingPlaces, ObserverThatLetsThemPrintChangesNoOutput) {
    const std::string docs[] = {
        "_ \\foo x {\n\\begin{a}\n$x",
        std::string(25, '^'),          // the 20th warning stops the list
        std::string(70, '{') + "\n_",  // the stack overflows: a report of no token
        "\\verb\na\x01\xff\n",
    };
    for (const std::string& doc : docs) {
        const long long errors_before = n_errors;
        const std::string plain = check_output(doc);
        const long long plain_errors = n_errors - errors_before;
        seen.clear();
        set_finding_observer(keep, true);
        const std::string observed = check_output(doc);
        set_finding_observer(nullptr);
        EXPECT_EQ(observed, plain) << doc;
        EXPECT_EQ(n_errors - errors_before, 2 * plain_errors) << doc;
        std::size_t lines = 0;
        for (char c : plain) lines += c == '\n';
        EXPECT_EQ(seen.size(), lines) << doc;
    }
}

}  // namespace
}  // namespace zorvet
