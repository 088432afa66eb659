/*
 * Pins SplitCommandLine to fixed texts, then sends argument lists through JoinCommandLine and
 * back, so that the two must agree on quoting.
 */
#include <gtest/gtest.h>

#include "elevrun/CommandLine.h"

namespace elevrun {
namespace {

using Argv = std::vector<std::string>;

TEST(CommandLine, SplitsWithTheQuotingRules) {
    // In the fourth text, q follows three backslashes and a quote: the first pair gives one
    // backslash and the third makes the quote literal. Two backslashes before a quote give one
    // backslash, and the quote then opens a quoted part.
    struct Case {
        std::string text;
        Argv args;
    } cases[] = {
        {"\"/opt/Quorvane Suite/Fusewright\" -x", {"/opt/Quorvane Suite/Fusewright", "-x"}},
        {"  prog  a\tb  ", {"prog", "a", "b"}},
        {"prog \"a b\" c\"d e\"f", {"prog", "a b", "cd ef"}},
        {"prog a\\\\b \\\\\\\"q \\\\\"x y\"", {"prog", "a\\\\b", "\\\"q", "\\x y"}},
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
        {"prog \"\"", {"prog", ""}},
        {"\"C:\\dir\\\" rest", {"C:\\dir\\", "rest"}},  // no escapes in the program element
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
    }
}

TEST(CommandLine, JoinSplitsBackToTheArguments) {
    const Argv cases[] = {
        {"/opt/Quorvane Suite/Fusewright", "", "a b", "tab\there", "q\"uote", "trail\\", "\\\\\"", "x\\y"},
        {"prog\"name", "-v"},
        {"", "only"},
    };
    for (const Argv& args : cases) {
        const std::optional<std::string> text = JoinCommandLine(args);
        ASSERT_TRUE(text) << args[0];
        EXPECT_EQ(SplitCommandLine(*text), args) << *text;
    }
    // A space needs quotes around the program, and the program element has no escape for a quote
    // inside them.
    EXPECT_FALSE(JoinCommandLine({"my \"prog\""}));
    EXPECT_FALSE(JoinCommandLine({"prog", std::string("a\0b", 3)}));
}

}  // namespace
}  // namespace elevrun
