// The option tools' command line and the names of their converted copies. The arguments (split at
// NUL bytes) join back to the path; the OTP name keeps the source's text up to its first ".bin";
// the ZT500 copy name changes the file name only, and taking "_OTP" out again gives the source.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "option_tools/common/OptionFiles.h"
#include "option_tools/zt500/ZT500Option.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args{"tool"};
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\0', start), text.size());
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char*> argv;
    std::string joined;
    for (size_t i = 0; i < args.size(); ++i) {
        argv.push_back(args[i].c_str());
        if (i > 1) {
            joined += ' ';
        }
        if (i > 0) {
            joined += args[i];
        }
    }
    const std::string path = optiontools::CommandLinePath(static_cast<int>(argv.size()), argv.data());
    FW_FUZZ_CHECK(path == joined, "the arguments do not join to the path: " + fwfuzz::Printable(path));

    const std::string otp = optiontools::OtpOutputName(path);
    FW_FUZZ_CHECK(otp.size() >= 8 && otp.compare(otp.size() - 8, 8, "_OTP.bin") == 0, "no _OTP.bin ending");
    const std::string kept = otp.substr(0, otp.size() - 8);
    FW_FUZZ_CHECK(path.compare(0, kept.size(), kept) == 0, "the OTP name changed the path before its .bin");

    const std::string copy = zt500::OtpCopyName(path);
    const size_t slash = path.rfind('/');
    const size_t folderEnd = slash == std::string::npos ? 0 : slash + 1;
    FW_FUZZ_CHECK(copy.compare(0, folderEnd, path, 0, folderEnd) == 0, "the copy name changed a folder");
    // The name may hold "_OTP" of its own, so any "_OTP" of the file name may be the inserted one.
    bool inserted = false;
    for (size_t at = copy.find("_OTP", folderEnd); !inserted && at != std::string::npos;
         at = copy.find("_OTP", at + 1)) {
        inserted = copy.substr(0, at) + copy.substr(at + 4) == path;
    }
    FW_FUZZ_CHECK(inserted, "the copy name is not the source with _OTP: " + fwfuzz::Printable(copy));
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    using namespace std::string_literals;
    return {"/work/Demo.BIN", "/work/my\0image.bin"s, "C:\\a.bin\\b.bin", "/work.2/image", "",
            "/x/.bin",        "/w/a_OTPb.bin"};
}
