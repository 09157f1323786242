// Windows paths and file: URIs as the companions hold them (built and run
// in the Windows build, under Wine).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "companion/infofile.hpp"
#include "companion/paths.hpp"
#include "companion/system.hpp"
#include "lsp/uri.hpp"

namespace zorvet {
namespace {

// A held path starts with a slash and an upper-case drive letter, or with two slashes and the
// server. The host localhost is dropped. Escaped separators, an escape in the host and a drive in
// the host's place give no path.
TEST(WindowsUri, DrivesBackslashesAndSharesAsWindowsEditorsSendThem) {
    const struct {
        const char* uri;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///c%3A/Users/a/paper.tex", "/C:/Users/a/paper.tex"},
        {"file:///C:/Users/a/paper.tex", "/C:/Users/a/paper.tex"},
        {"file:///d%3a/x%20y.tex", "/D:/x y.tex"},
        {"file:///C:\\Users\\a\\b.tex", "/C:/Users/a/b.tex"},
        {"file://server/share/dir/c.tex", "//server/share/dir/c.tex"},
        {"file://localhost/C:/x.tex", "/C:/x.tex"},
        {"file:///C:/a/..%5C..%5Cx.tex", std::nullopt},  // an escaped backslash climbs unseen
        {"file:///C:/a/..%2Fx.tex", std::nullopt},
        {"file://ser%76er/share/x.tex", std::nullopt},
        {"file://C:/x.tex", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(uri_to_path(c.uri), c.path) << c.uri;
}

// The drive is written in lower case with its colon escaped, yet reading it back gives the same
// held path.
TEST(WindowsUri, PathsWrittenAsWindowsEditorsWriteThem) {
    EXPECT_EQ(path_to_uri("/C:/Users/a b/.zorvet"), "file:///c%3A/Users/a%20b/.zorvet");
    EXPECT_EQ(path_to_uri("//server/share/x.tex"), "file://server/share/x.tex");
    // The literal is split because "\x9c" followed by "b" would be read as one longer hex escape.
    EXPECT_EQ(uri_to_path(path_to_uri("/C:/\xc3\x9c"
                                      "bung/x.tex")),
              "/C:/\xc3\x9c"
              "bung/x.tex");
}

TEST(WindowsPaths, ClimbsStopAtTheDriveOrTheShare) {
    for (const char* root : {"/", "/C:", "/C:/", "//server/share", "//server/share/"})
        EXPECT_TRUE(is_root_folder(root)) << root;
    for (const char* inner : {"/C:/Users", "//server/share/dir", "/Users"})
        EXPECT_FALSE(is_root_folder(inner)) << inner;
    // The first ".." removes "a"; the other two have nothing left to remove but the drive, which
    // stays.
    EXPECT_EQ(normal_path("/C:/a/../../../x.tex"), "/C:/x.tex");
    EXPECT_EQ(normal_path("//server/share/../../x.tex"), "//server/share/x.tex");
    EXPECT_EQ(native_path("/C:/Users/x.tex"), "C:/Users/x.tex");
    // The slash is needed: on Windows a bare "C:" means the current folder of that drive.
    EXPECT_EQ(native_path("/C:"), "C:/");
    EXPECT_EQ(held_path("c:\\Users\\x.tex"), "/C:/Users/x.tex");
}

TEST(WindowsPaths, WorkspaceFoldersHoldNamesInAnyCase) {
    EXPECT_TRUE(is_within("/C:/users/A/paper.tex", "/C:/Users/a"));
    EXPECT_TRUE(is_within("/c:/Users/a", "/C:/Users/a/"));
    // Whole names are compared, so "ab" does not lie within "a" though the text begins alike.
    EXPECT_FALSE(is_within("/C:/Users/ab/paper.tex", "/C:/Users/a"));
    EXPECT_FALSE(is_within("/D:/Users/a/paper.tex", "/C:/Users/a"));
}

// Names reach the system as UTF-16 and come back the same, an unpaired
// surrogate too; a byte that is no UTF-8 becomes U+FFFD.
TEST(WindowsNames, UTF16AndBackKeepEveryName) {
    for (const std::wstring& w : {std::wstring(L"\u00dcbung.tex"), std::wstring(L"a\xD83D\xDE00"),
                                  std::wstring(L"x\xD800y"), std::wstring(L"\xDFFF")})
        EXPECT_EQ(utf16_of(utf8_of(w)), w);
    // The lone surrogate D800 is held as the three bytes ED A0 80, which strict UTF-8 forbids;
    // without this the name could not come back unchanged.
    EXPECT_EQ(utf8_of(L"x\xD800y"), "x\xed\xa0\x80y");
    // Neither byte starts a complete sequence, so each becomes its own U+FFFD.
    EXPECT_EQ(utf16_of("a\xff\xc3"), L"a\uFFFD\uFFFD");
    EXPECT_EQ(utf16_of("\xe0\x80\x80"), L"\uFFFD\uFFFD\uFFFD");  // overlong
}

}  // namespace
}  // namespace zorvet
