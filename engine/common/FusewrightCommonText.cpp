// The common object's version texts, build dates, pictures, number and text conversions, file
// lists and the text scrambler.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/DecimalText.h"
#include "engine/base/EngineLog.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/common/VersionInfoReader.h"
#include "foundation/common/CLTime.h"
#include "foundation/common/PathHelpers.h"
#include "foundation/common/TextHelpers.h"
#include "platform/FileTimes.h"
#include "platform/Settings.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/HexDigits.h"

namespace {

// ---- Numbers ----

int HexCharValue(char c) {
    // Letters are tested first and every other character is taken as a decimal digit, so 'B' gives
    // 11, 'f' gives 15 and '7' gives 7. Whether c is a hex digit at all is left to the caller;
    // ParseHexText is the route that checks.
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - '0';
}

// The text's hexadecimal value; false for an empty text or a character that is no hex digit.
bool ParseHexText(const std::string& text, uint32_t& value) {
    // Zero is also the result on failure, so a caller needs the return value to tell a real 0 from
    // a rejected text.
    value = 0;
    if (text.empty())
        return false;
    // Each digit is shifted to its place counted from the end: "1A" gives 1 << 4 plus 10, which is
    // 26.
    for (size_t i = 0; i < text.size(); ++i) {
        const int digit = base::HexDigitValue(text[i]);
        if (digit < 0) {
            // The digits before the bad one are already summed, so the partial value is wiped.
            value = 0;
            return false;
        }
        // Places beyond the eighth from the end fall out of 32 bits.
        const size_t place = text.size() - 1 - i;
        // A shift by 32 bits or more is undefined for uint32_t, hence the test rather than letting
        // the shift drop the digit. Leading digits are still checked: "123456789" gives
        // 0x23456789, while "G23456789" is rejected.
        if (place < 8)
            value += static_cast<uint32_t>(digit) << (4 * place);
    }
    return true;
}

// The text as a single-precision decimal number plus 0.00005, as both decimal parts start.
float RoundedDecimal(const C_CLString& text) {
    const double parsed = engine::ParseDecimal(text.c_str());
    float value;
    // The range is checked by hand because converting a double beyond float's range is undefined.
    // NaN comes first since it compares false with everything and would otherwise reach the cast.
    if (std::isnan(parsed)) {
        value = NAN;
    } else if (parsed > FLT_MAX) {
        value = INFINITY;
    } else if (parsed < -FLT_MAX) {
        value = -INFINITY;
    } else {
        value = static_cast<float>(parsed);
    }
    // The small addition lifts values that lie just under a whole number: 2.99999 becomes about
    // 3.00004, so GetDecimalInt gives 3 and GetDecimalFloat about 0.00004. Both must start from
    // this same sum, or their two parts would no longer belong to one number.
    return value + 0.00005f;
}

// ---- File lists ----

// Whether a name matches the pattern "*." + ext as the folder enumeration of the stored paths'
// system does: "*.*" matches every name, "*." the names without a dot, and the match ignores case.
bool NameMatches(const std::string& name, const std::string& ext) {
    // This needs its own case because fnmatch would take "*.*" literally and demand a dot in the
    // name.
    if (ext == "*")
        return true;
    if (ext.empty())
        return name.find('.') == std::string::npos;
    std::string pattern = "*.";
    // Only '[' is neutralised; '*' and '?' inside ext keep working as wildcards, so "tx?" matches
    // "a.txt".
    for (char c : ext) {
        if (c == '[') {
            pattern += "[[]";  // a bracket is no character class in these patterns
        } else {
            pattern += c;
        }
    }
    // FNM_NOESCAPE makes a backslash an ordinary character. Without FNM_PERIOD a leading dot gets
    // no special treatment, so ".txt" matches "*.txt".
    return fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0;
}

// The names in a folder other than "." and "..", in byte order; empty when it cannot be read.
// The folder is closed again before the caller descends, so deep trees hold one descriptor.
std::vector<std::string> FolderNames(const std::string& nativeFolder) {
    std::vector<std::string> names;
    // opendir fails on an empty path, so an empty folder stands for the current one.
    DIR* dir = opendir(nativeFolder.empty() ? "." : nativeFolder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    // readdir gives no particular order; sorting makes the resulting lists repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Appends the matching files below folder to out, depth first, and never clears out, because the
// recursive calls share it; the public methods empty it beforehand. The name test comes before the
// type test and so applies to folders too: with ext "txt" a folder "old.txt" is entered and a
// folder "photos" is not. With "*" every real folder is entered.
void CollectFiles(const C_CLString& folder, const std::string& ext, C_CLElementArray<C_CLString>& out) {
    const std::string nativeFolder = foundation::ToNativePath(folder);
    for (const std::string& name : FolderNames(nativeFolder)) {
        if (!NameMatches(name, ext))
            continue;
        // Two forms of the path are kept: this one goes into the list and down the recursion, the
        // native one serves the system calls only.
        const C_CLString path = foundation::JoinPath(folder, C_CLString(name));
        const std::string nativePath = foundation::ToNativePath(path);
        struct stat st {};
        // lstat describes a link itself and not its target, which is why the folder test below is
        // false for a link to a folder. An entry that cannot be examined, for instance because it
        // has just been deleted, is skipped and the walk goes on.
        if (lstat(nativePath.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            CollectFiles(path, ext, out);
            continue;
        }
        // A link counts as the file it names; links to folders are not followed (no loops).
        if (S_ISLNK(st.st_mode) && stat(nativePath.c_str(), &st) != 0)
            continue;
        // For a link, st now describes the target, so a link to a folder drops out here, as do
        // pipes, sockets and devices. The path added is the link's own, not the target's.
        if (S_ISREG(st.st_mode))
            out.Add(path);
    }
}

// ---- The scrambler ----

constexpr size_t kScrambleKeyLength = 10;
// Scrambled texts can only be read back under the key they were made with, so changing this
// setting makes texts scrambled earlier unreadable.
constexpr char kScrambleKeySetting[] = "TextScrambleKey";
// Ten small values, written as the setting holds them: two hexadecimal digits per byte.
constexpr char kBuiltInScrambleKey[] = "050B0311070D0213090E";

// Reads the key anew on each call, so a changed setting takes effect with the next text. The
// setting must be exactly 20 hex digits in either case, with no separators.
std::array<uint8_t, kScrambleKeyLength> ScrambleKey() {
    std::array<uint8_t, kScrambleKeyLength> key{};
    std::string text = platform::GetSetting(kScrambleKeySetting, kBuiltInScrambleKey);
    auto parse = [&key](const std::string& hex) {
        if (hex.size() != 2 * kScrambleKeyLength)
            return false;
        for (size_t i = 0; i < kScrambleKeyLength; ++i) {
            const int high = base::HexDigitValue(hex[2 * i]);
            const int low = base::HexDigitValue(hex[2 * i + 1]);
            if (high < 0 || low < 0)
                return false;
            // The first digit is the high half of the byte: "1F" gives 1 << 4 | 15, which is 31.
            key[i] = static_cast<uint8_t>(high << 4 | low);
        }
        return true;
    };
    // A failed parse may already have overwritten the first bytes of key. The second parse writes
    // all ten again, so no mixture of the two keys is returned; this relies on the built-in text
    // staying 20 valid digits long.
    if (!parse(text)) {
        engine::Log("**** The setting %s is not ten hexadecimal bytes; the built-in key is used. ****",
                    kScrambleKeySetting);
        parse(kBuiltInScrambleKey);
    }
    return key;
}

// XORs each byte with the key, which starts over after ten bytes, so byte 10 meets key[0] again.
// Applying the same key twice restores the text, which is why ScrambleString and UnscrambleString
// both end here.
C_CLString Scramble(const C_CLString& text) {
    if (text.empty())
        return C_CLString();
    const std::array<uint8_t, kScrambleKeyLength> key = ScrambleKey();
    C_CLString out(text);
    // The length stays the same, but a byte equal to its key byte becomes 0. The result must
    // therefore be handled by its size and not as a zero-terminated text.
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = static_cast<char>(static_cast<uint8_t>(out[k]) ^ key[k % kScrambleKeyLength]);
    return out;
}

// A text of the module's version resource, read by a reader made for this one query; empty when
// the module has none.
template <typename Get>
C_CLString FromVersionResource(const C_CLString& path, Get get) {
    // The reader lives only for this call, so nothing is cached and a query sees the file as it is
    // now. get runs only after a successful Load.
    C_VersionInfoReader reader;
    C_CLString text;
    if (reader.Load(path.c_str()) != 0)
        text = get(reader);
    reader.Free();
    return text;
}

// The result points either to a literal or into the caller's buffer, so it must not outlive that
// buffer. Two ints of at most 11 characters, the 'x' and the terminator need 24 bytes, so 32 are
// enough.
const char* ImageSizeText(const QImage& image, char (&buffer)[32]) {
    if (image.isNull())
        return "null";
    std::snprintf(buffer, sizeof buffer, "%dx%d", image.width(), image.height());
    return buffer;
}

}  // namespace

// ---- Version texts and build dates ----

C_CLString CFusewrightCommon::GetToolFileVersion(const C_CLString& AppModuleFilePath) const {
    engine::Log("=> CFusewrightCommon::GetToolFileVersion(), AppModuleFilePath = %s",
                AppModuleFilePath.c_str());
    const C_CLString version = FromVersionResource(
        AppModuleFilePath, [](const C_VersionInfoReader& r) { return r.GetVersionText(false); });
    engine::Log("<= CFusewrightCommon::GetToolFileVersion(), csVersion = %s", version.c_str());
    return version;
}

C_CLString CFusewrightCommon::GetToolLegalCopyRight(const C_CLString& AppModuleFilePath) const {
    engine::Log("=> CFusewrightCommon::GetToolLegalCopyRight(), AppModuleFilePath = %s",
                AppModuleFilePath.c_str());
    const C_CLString copyright = FromVersionResource(
        AppModuleFilePath, [](const C_VersionInfoReader& r) { return r.GetLegalCopyright(); });
    engine::Log("<= CFusewrightCommon::GetToolLegalCopyRight(), csLegalCopyright = %s", copyright.c_str());
    return copyright;
}

C_CLString CFusewrightCommon::GetToolPrivateBuildDate(const C_CLString& AppModuleFilePath) const {
    engine::Log("=> CFusewrightCommon::GetToolPrivateBuildDate(), AppModuleFilePath = %s",
                AppModuleFilePath.c_str());
    // This is the PrivateBuild string exactly as the resource holds it; it is not parsed or
    // checked as a date. GetToolBuildDate asks the file system instead, so the two may differ.
    const C_CLString build = FromVersionResource(
        AppModuleFilePath, [](const C_VersionInfoReader& r) { return r.GetPrivateBuild(); });
    engine::Log("<= CFusewrightCommon::GetToolPrivateBuildDate(), csPrivateBuild = %s", build.c_str());
    return build;
}

C_CLString CFusewrightCommon::GetToolBuildDate(const C_CLString& AppModuleFilePath) const {
    engine::Log("=> CFusewrightCommon::GetToolBuildDate(), AppModuleFilePath = %s",
                AppModuleFilePath.c_str());
    // Stays empty when the file system gives no creation time. Otherwise the parts are padded with
    // zeros, as in "2024/03/07".
    C_CLString date;
    if (const std::optional<int64_t> created =
            platform::FileCreationTime(foundation::ToNativePath(AppModuleFilePath))) {
        // A time the local-time conversion cannot take leaves every part 0.
        C_CLTime local;
        local.SetTimeT(static_cast<time_t>(*created));
        date.Format("%04u/%02u/%02u", local.GetYear(), local.GetMonth(), local.GetDay());
    }
    engine::Log("<= CFusewrightCommon::GetToolBuildDate(), csBuildDate = %s", date.c_str());
    return date;
}

// ---- Pictures ----

QImage CFusewrightCommon::ConvertIconToBitmap(const QImage& icon, int nWidth, int nHeight,
                                              const QColor& background) const {
    engine::Log("=> CFusewrightCommon::ConvertIconToBitmap(), nWidth = %d, nHeight = %d, background = 0x%08X",
                nWidth, nHeight, static_cast<unsigned>(background.rgb()));
    QImage bitmap;
    // An empty icon or a size of 0 or less gives a null image, which callers can test with
    // isNull().
    if (!icon.isNull() && nWidth > 0 && nHeight > 0) {
        bitmap = QImage(nWidth, nHeight, QImage::Format_RGB32);
        // QImage comes out null when its memory cannot be allocated, and a painter cannot work on
        // such an image.
        if (!bitmap.isNull()) {
            // A new QImage holds uninitialised pixels, so the fill must come before the drawing.
            // It also supplies the colour that shows through wherever the icon is transparent.
            bitmap.fill(background.rgb());
            // The painter ends with this block, before the bitmap is logged and returned; it must
            // not outlive its work on the image.
            QPainter painter(&bitmap);
            // Drawing into a target rectangle stretches the icon to nWidth by nHeight without
            // keeping its proportions.
            painter.drawImage(QRect(0, 0, nWidth, nHeight), icon);
        }
    }
    char size[32];
    engine::Log("<= CFusewrightCommon::ConvertIconToBitmap(), bitmap = %s", ImageSizeText(bitmap, size));
    return bitmap;
}

QImage CFusewrightCommon::ConverHBitmapToHicon(const QImage* bitmap) const {
    engine::Log("=> CFusewrightCommon::ConverHBitmapToHicon()");
    QImage icon;
    if (bitmap != nullptr && !bitmap->isNull()) {
        // Through a format without alpha, so every pixel comes out opaque.
        icon = bitmap->convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
    }
    char size[32];
    engine::Log("<= CFusewrightCommon::ConverHBitmapToHicon(), icon = %s", ImageSizeText(icon, size));
    return icon;
}

// ---- Numbers ----

int CFusewrightCommon::HexCharToInt(char c) const {
    // Without the step through uint8_t, a signed char with its top bit set would be logged
    // sign-extended, 0xE9 as 0xFFFFFFE9.
    engine::Log("=> CFusewrightCommon::HexCharToInt(), c = 0x%02X",
                static_cast<unsigned>(static_cast<uint8_t>(c)));
    const int value = HexCharValue(c);
    engine::Log("<= CFusewrightCommon::HexCharToInt(), i32Value = %d", value);
    return value;
}

int CFusewrightCommon::HexToDecimal(const C_CLString& csHexValue) const {
    engine::Log("=> CFusewrightCommon::HexToDecimal(), csHexValue = %s", csHexValue.c_str());
    uint32_t sum = 0;
    uint32_t weight = 1;
    // Runs from the last digit to the first: "1F" gives 15 * 1 + 1 * 16 = 31. After eight digits
    // the weight wraps to 0, so earlier digits add nothing. An empty text gives 0.
    for (size_t i = csHexValue.size(); i-- > 0; weight *= 16)
        sum += static_cast<uint32_t>(HexCharValue(csHexValue[i])) * weight;
    // Eight digits use the sign bit as well, so "FFFFFFFF" gives -1.
    const int value = static_cast<int>(sum);
    engine::Log("<= CFusewrightCommon::HexToDecimal(), i32Value = %d", value);
    return value;
}

// For callers that need no error: an invalid text and "0" both give 0 here.
uint32_t CFusewrightCommon::String2Hex(const C_CLString& str) const {
    int err = 0;
    return String2Hex(str, &err);
}

uint32_t CFusewrightCommon::String2Hex(const C_CLString& str, int* err) const {
    engine::Log("=> CFusewrightCommon::String2Hex(), str = %s", str.c_str());
    uint32_t value = 0;
    const bool valid = ParseHexText(str, value);
    // err may be null; the logged code is worked out separately for that reason.
    if (err != nullptr)
        *err = valid ? 0 : -1;
    engine::Log("<= CFusewrightCommon::String2Hex(), dwValue = 0x%08X, err = %d", value, valid ? 0 : -1);
    return value;
}

int CFusewrightCommon::GetDecimalInt(const C_CLString& csDecimalValue) const {
    engine::Log("=> CFusewrightCommon::GetDecimalInt(), csDecimalValue = %s", csDecimalValue.c_str());
    const float value = RoundedDecimal(csDecimalValue);
    int result;
    // NaN fails both comparisons below and would reach the cast, where it is undefined, so it is
    // tested first.
    if (std::isnan(value)) {
        result = 0;
    } else if (value >= 2147483648.0f) {
        result = INT_MAX;
    } else if (value < -2147483648.0f) {
        result = INT_MIN;
    } else {
        // The cast cuts toward zero, so "12.75" gives 12.
        result = static_cast<int>(value);
    }
    engine::Log("<= CFusewrightCommon::GetDecimalInt(), i32Value = %d", result);
    return result;
}

float CFusewrightCommon::GetDecimalFloat(const C_CLString& csDecimalValue) const {
    engine::Log("=> CFusewrightCommon::GetDecimalFloat(), csDecimalValue = %s", csDecimalValue.c_str());
    const float value = RoundedDecimal(csDecimalValue);
    // trunc leaves the fraction with the number's own sign. "12.75" gives about 0.75005, as the
    // added 0.00005 stays in. Infinity minus infinity would be NaN, so values that are not finite
    // give 0.
    const float fraction = std::isfinite(value) ? value - std::trunc(value) : 0.0f;
    engine::Log("<= CFusewrightCommon::GetDecimalFloat(), fValue = %f", static_cast<double>(fraction));
    return fraction;
}

int CFusewrightCommon::IsDecimalString(const C_CLString& text) const {
    engine::Log("=> CFusewrightCommon::IsDecimalString(), text = %s", text.c_str());
    const int result = foundation::IsDecimalString(text.c_str()) ? 1 : 0;
    engine::Log("<= CFusewrightCommon::IsDecimalString(), bIsDecimal = %d", result);
    return result;
}

int CFusewrightCommon::GetLog2(int x) const {
    engine::Log("=> CFusewrightCommon::GetLog2(), x = %d", x);
    // Values of 1 or less give 0; a negative value would never shift down to 0.
    int result = 0;
    // Counts the halvings down to 1, which rounds the logarithm down: 10 goes to 5, 2 and 1 and
    // gives 3, the same as 8.
    for (int value = x; value > 1; value >>= 1)
        ++result;
    engine::Log("<= CFusewrightCommon::GetLog2(), i32Log2 = %d", result);
    return result;
}

// ---- Texts ----

C_CLString CFusewrightCommon::GetFileName(const C_CLString& strFilePath, bool bIncludeExt) const {
    engine::Log("=> CFusewrightCommon::GetFileName(), strFilePath = %s, bIncludeExt = %d",
                strFilePath.c_str(), bIncludeExt ? 1 : 0);
    C_CLString name = foundation::GetFileNameFromPath(strFilePath);
    const size_t dot = name.find('.');
    // The cut is at the first dot, so "archive.tar.gz" becomes "archive". A name that starts with
    // a dot, such as ".profile", stays whole rather than becoming empty.
    if (!bIncludeExt && dot != std::string::npos && dot != 0)
        name = name.Left(static_cast<int>(dot));
    engine::Log("<= CFusewrightCommon::GetFileName(), strFileName = %s", name.c_str());
    return name;
}

bool CFusewrightCommon::SplitString(const C_CLString& text, const C_CLString& separators,
                                    C_CLElementArray<C_CLString>& out) const {
    engine::Log("=> CFusewrightCommon::SplitString(), text = %s, separators = %s", text.c_str(),
                separators.c_str());
    out.RemoveAll();
    // Tells only whether there was something to split with. A text made up of separators alone
    // returns true with an empty list.
    const bool done = !text.empty() && !separators.empty();
    if (done) {
        // separators is a set of single characters, and a run of them counts as one break, so no
        // empty pieces arise: ",a,;b," split at ",;" gives "a" and "b".
        size_t start = text.find_first_not_of(separators);
        while (start != std::string::npos) {
            const size_t end = text.find_first_of(separators, start);
            out.Add(
                C_CLString(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
            // Without a further separator the piece just added was the last, and npos ends the
            // loop.
            start = end == std::string::npos ? end : text.find_first_not_of(separators, end);
        }
    }
    engine::Log("<= CFusewrightCommon::SplitString(), bResult = %d, count = %d", done ? 1 : 0,
                out.GetCount());
    return done;
}

// ---- File lists ----

void CFusewrightCommon::FindAllFiles(const C_CLString& folder, const C_CLString& ext,
                                     C_CLElementArray<C_CLString>& out) const {
    engine::Log("=> CFusewrightCommon::FindAllFiles(), folder = %s, ext = %s", folder.c_str(), ext.c_str());
    out.RemoveAll();
    CollectFiles(folder, ext, out);
    engine::Log("<= CFusewrightCommon::FindAllFiles(), count = %d", out.GetCount());
}

int CFusewrightCommon::GetFileListByExtension(const C_CLString& folder, const C_CLString& ext,
                                              C_CLElementArray<C_CLString>& out, bool bExactExtension) const {
    engine::Log("=> CFusewrightCommon::GetFileListByExtension(), folder = %s, ext = %s, bExactExtension = %d",
                folder.c_str(), ext.c_str(), bExactExtension ? 1 : 0);
    out.RemoveAll();
    // The loose form matches names while walking, so the pattern also decides which folders are
    // entered. The exact form walks everything with "*" and compares each file's extension
    // afterwards, so it also finds files in folders whose names do not match.
    if (!bExactExtension) {
        CollectFiles(folder, ext, out);
    } else {
        C_CLElementArray<C_CLString> all;
        CollectFiles(folder, "*", all);
        for (int i = 0; i < all.GetCount(); ++i) {
            const C_CLString path = all.GetAt(i);
            // Compares the whole extension without regard to case; wildcards in ext have no
            // meaning in this form.
            if (base::EqualNoCase(foundation::GetFileExtension(path), ext))
                out.Add(path);
        }
    }
    engine::Log("<= CFusewrightCommon::GetFileListByExtension(), count = %d, result = 0", out.GetCount());
    return 0;
}

// ---- The scrambler ----

C_CLString CFusewrightCommon::ScrambleString(const C_CLString& text) const {
    // Only lengths are logged here and in UnscrambleString, which keeps the plain text out of the
    // log.
    engine::Log("=> CFusewrightCommon::ScrambleString(), length = %zu", text.size());
    C_CLString out = Scramble(text);
    engine::Log("<= CFusewrightCommon::ScrambleString(), length = %zu", out.size());
    return out;
}

C_CLString CFusewrightCommon::UnscrambleString(const C_CLString& text) const {
    engine::Log("=> CFusewrightCommon::UnscrambleString(), length = %zu", text.size());
    C_CLString out = Scramble(text);
    engine::Log("<= CFusewrightCommon::UnscrambleString(), length = %zu", out.size());
    return out;
}
