/*
 * Checks the lookups from a type code to text and the reset of the global token. For an unknown
 * code token_type2string returns a placeholder, while errortoken2format ends the program with
 * status 1.
 */
#include "src/token.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorvet {
namespace {

TEST(TokenTypes, NamesAndUnknownCodes) {
    EXPECT_STREQ(token_type2string(Other), "Other");
    // The bare number ties NewEnv to code 1017, so a renumbering of the types shows here.
    EXPECT_STREQ(token_type2string(1017), "NewEnv");
    EXPECT_STREQ(token_type2string(Comment), "Comment");
    EXPECT_STREQ(token_type2string(ErrVerbNL), "ErrVerbNL");
    for (int code : {0, 1000, 1022, 1025, 1030, 1035})
        EXPECT_STREQ(token_type2string(code), ">>>> unknown token <<<<") << code;
}

TEST(TokenTypes, ErrorFormatsKeepTheirBackslash) {
    EXPECT_STREQ(errortoken2format(ErrBegEnd), "malformed %s");
    EXPECT_STREQ(errortoken2format(ErrBackslash), R"(incorrect use of \)");
    EXPECT_STREQ(errortoken2format(ErrVerbSpace), R"(\verb followed by space)");
    EXPECT_STREQ(errortoken2format(ErrVerbNL), R"(\verb ended by end of line)");
}

TEST(TokenTypesDeathTest, UnknownErrorCodeIsInternalError) {
    EXPECT_EXIT(errortoken2format(1030), testing::ExitedWithCode(1), "unknown lex error code");
    EXPECT_EXIT(errortoken2format(1035), testing::ExitedWithCode(1), "unknown lex error code");
}

TEST(TokenRecord, InitToken) {
    token.type = Letter;
    token.text[0] = 'x';
    token.text[1] = '\0';
    token.line = 7;
    token.number = 9;
    init_token();
    EXPECT_EQ(token.type, 0);
    EXPECT_STREQ(token.text, "");
    // The line restarts at 1 but the token number at 0, so the two must not be cleared alike.
    EXPECT_EQ(token.line, 1);
    EXPECT_EQ(token.number, 0);
}

}  // namespace
}  // namespace zorvet
