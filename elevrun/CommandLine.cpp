/*
 * Turns an argument list into one command-line text and back, without state shared between calls.
 * The first element is the program, which has no escapes, so both functions handle it apart from
 * the rest. For later elements the join escapes what the split undoes: a change to the quoting in
 * one needs the matching change in the other.
 */
#include "elevrun/CommandLine.h"

namespace elevrun {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsBlank(text[i])) {
        ++i;
    }
    if (i == n)
        return args;

    // The program: no escapes, a leading quote runs to the next quote.
    std::string program;
    if (text[i] == '"') {
        ++i;
        while (i < n && text[i] != '"') {
            program += text[i++];
        }
        if (i < n)
            ++i;  // the closing quote
    } else {
        while (i < n && !IsBlank(text[i])) {
            program += text[i++];
        }
    }
    args.push_back(program);

    for (;;) {
        while (i < n && IsBlank(text[i])) {
            ++i;
        }
        if (i == n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(text[i]))) {
            if (text[i] == '\\') {
                size_t slashes = 0;
                while (i < n && text[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Each pair of backslashes before a double quote gives one, and an odd one makes
                // the quote literal. Three and a quote give \" as text; two and a quote give one
                // backslash, and the quote stays unread so that the next pass toggles the
                // grouping.
                if (i < n && text[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (text[i] == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += text[i++];
            }
        }
        // Pushed even when empty, so a lone "" counts as an argument.
        args.push_back(arg);
    }
    return args;
}

std::optional<std::string> JoinCommandLine(const std::vector<std::string>& args) {
    std::string text;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg.find('\0') != std::string::npos)
            return std::nullopt;
        const bool needsQuotes = arg.empty() || arg.find_first_of(" \t\"") != std::string::npos;
        if (k == 0) {
            const bool hasQuote = arg.find('"') != std::string::npos;
            // The program rule cannot escape a quote. One inside the name can stand bare, as in
            // a"b, but a "b or "ab would split differently.
            if (hasQuote && (arg[0] == '"' || arg.find_first_of(" \t") != std::string::npos))
                return std::nullopt;
            text += hasQuote || !needsQuotes ? arg : "\"" + arg + "\"";
            continue;
        }
        text += ' ';
        if (!needsQuotes) {
            text += arg;
            continue;
        }
        text += '"';
        size_t slashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++slashes;
                continue;
            }
            if (c == '"') {
                // Doubles the run before the quote and adds one for the quote itself: \" is
                // written as \\\".
                text.append(2 * slashes + 1, '\\');
            } else {
                text.append(slashes, '\\');
            }
            slashes = 0;
            text += c;
        }
        text.append(2 * slashes, '\\');  // before the closing quote
        text += '"';
    }
    return text;
}

}  // namespace elevrun
