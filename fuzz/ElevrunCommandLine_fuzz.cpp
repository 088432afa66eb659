// The elevation library's command-line texts: any text splits; arguments joined into a text split
// back to the same arguments, both for the arguments of the input text and for the input cut at
// NUL bytes into arguments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "elevrun/CommandLine.h"
#include "fuzz/FuzzSupport.h"

namespace {

void CheckRoundTrip(const std::vector<std::string>& args) {
    const std::optional<std::string> text = elevrun::JoinCommandLine(args);
    if (!text)
        return;
    FW_FUZZ_CHECK(elevrun::SplitCommandLine(*text) == args, "a joined text splits differently: " + fwfuzz::Printable(*text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    CheckRoundTrip(elevrun::SplitCommandLine(input.substr(0, nul)));
    std::vector<std::string> args;
    size_t start = 0;
    while (start <= input.size()) {
        const size_t end = std::min(input.find('\0', start), input.size());
        args.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    CheckRoundTrip(args);
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    using namespace std::string_literals;
    return {"\"/opt/a b/Fusewright\" -x \"y z\"", "prog a\\\\\\\"b \"c\"\"d\"", "/bin/prog\0a b\0\0tail\\"s, ""};
}
