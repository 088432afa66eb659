// The version resource: the block the build embeds, read back from module files, and the checks
// that keep malformed files and blocks out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FwVersion.h"
#include "platform/Module.h"
#include "platform/VersionResource.h"
#include "platform/testing/ElfImage.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

using platform::FixedFileInfo;
using platform::VersionResource;

// Borrows the string's memory, so the string must outlive the span. A temporary argument lasts
// until the end of the full expression, which is enough for a call such as
// ParseVersionResource(Bytes(BlockOf(pair))).
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Chains the two steps programs go through, finding the raw block in a file and parsing it. Either
// step failing gives nullopt, so tests that must tell them apart call the steps directly.
std::optional<VersionResource> ReadFromFile(const std::string& path) {
    const std::optional<std::vector<uint8_t>> bytes = platform::ReadVersionResourceBytes(path);
    return bytes ? platform::ParseVersionResource(*bytes) : std::nullopt;
}

// A translation key holds the language in the upper 16 bits and the code page in the lower: 0x0409
// is US English and 0xFDE9 is 65001, UTF-8.
constexpr uint32_t kUsUtf8 = 0x0409FDE9;

TEST(VersionResource, FixtureModuleReadsBackWhatTheBuildWasGiven) {
    const std::optional<VersionResource> r = ReadFromFile(FW_VERSION_FIXTURE);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->fixed.dwSignature, FixedFileInfo::kSignature);
    EXPECT_EQ(r->fixed.dwFileVersionMS, 0x00050006u);
    EXPECT_EQ(r->fixed.dwFileVersionLS, 0x00070008u);
    EXPECT_EQ(r->fixed.dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(r->fixed.dwProductVersionLS, 0x00030004u);
    EXPECT_EQ(r->fixed.dwFileType, FixedFileInfo::kTypeLibrary);
    EXPECT_NE(r->fixed.dwFileFlags & FixedFileInfo::kFlagPrivateBuild, 0u);
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(r->translations.size(), 1u);
    EXPECT_EQ(r->translations[0].Key(), kUsUtf8);

    const std::vector<std::pair<const char*, const char*>> expected = {
        {"LegalCopyright", "Copyright (C) 2021 \"Fixture\" \\ Co."},
        {"PrivateBuild", "2021/03/05"},
        {"FileVersion", "5.6.7.8"},
        {"ProductVersion", "1.2.3.4"},
        {"OriginalFilename", "libFwVersionFixture.so"},
        {"legalcopyright", "Copyright (C) 2021 \"Fixture\" \\ Co."},  // names without regard to case
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        const std::string* got = r->FindString(kUsUtf8, name);
        // FindString answers null for a name it does not have, so the pointer is checked before it
        // is followed.
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(*got, value);
    }
    EXPECT_EQ(r->FindString(kUsUtf8, "Comments"), nullptr);
    EXPECT_EQ(r->FindString(0x040904B0, "LegalCopyright"), nullptr);  // another translation
}

// Runs against the test program itself, so the expected numbers come from the same version macros
// the build uses and need no change when the version moves.
TEST(VersionResource, ProgramsCarryTheProjectVersionAndFileVersionReadsIt) {
    const std::optional<VersionResource> r = ReadFromFile(platform::ProgramPath());
    ASSERT_TRUE(r.has_value());
    const uint32_t ms = uint32_t{FW_VERSION_MAJOR} << 16 | FW_VERSION_MINOR;
    // The added 0 keeps the expression valid when FW_VERSION_TWEAK is defined as nothing: (+ 0) is
    // then 0.
    const uint32_t ls = uint32_t{FW_VERSION_PATCH} << 16 | (FW_VERSION_TWEAK + 0);
    EXPECT_EQ(r->fixed.dwFileVersionMS, ms);
    EXPECT_EQ(r->fixed.dwFileVersionLS, ls);
    EXPECT_EQ(r->fixed.dwProductVersionMS, ms);
    EXPECT_EQ(r->fixed.dwProductVersionLS, ls);
    EXPECT_EQ(r->fixed.dwFileType, FixedFileInfo::kTypeApplication);
    const std::string* date = r->FindString(kUsUtf8, "PrivateBuild");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->size(), 10u);  // yyyy/mm/dd
    EXPECT_EQ(*r->FindString(kUsUtf8, "OriginalFilename"), "platform_tests");

    // FileVersion gives the four parts separately; packing them again lets them be compared with
    // the same two words as the fixed info above.
    const platform::VersionRecord v = platform::FileVersion();
    ASSERT_TRUE(v.present);
    EXPECT_EQ(uint32_t{v.major} << 16 | v.minor, ms);
    EXPECT_EQ(uint32_t{v.build} << 16 | v.revision, ls);
}

TEST(VersionResource, FilesWithoutAResourceGiveNone) {
    fwtest::TestFolder folder("fw-version");
    fwtest::WriteFile(folder / "text.dll", "MZ not a module");
    fwtest::WriteFile(folder / "empty", "");
    // Covers a library without the section, a text that merely starts like a Windows module, an
    // empty file, a folder and a path that does not exist. All must end in nullopt rather than in
    // an error of another kind.
    for (const std::string& path : {std::string(FW_PLATFORM_TEST_LIBRARY), folder / "text.dll",
                                    folder / "empty", folder.Path(), folder / "missing.so"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(platform::ReadVersionResourceBytes(path).has_value());
    }
}

// ---- Finding the section ----

std::string BlockOf(std::span<const platform::VersionStringView> strings) {
    // Builds a block with a single US English table, code page 0x04B0. The writer gets a bare
    // pointer and no length, so the buffer must first be sized by VersionResourceSize for the very
    // same view. A string is returned so that tests can cut and patch it.
    static const platform::VersionTranslation translations[] = {{0x0409, 0x04B0}};
    const platform::VersionTableView tables[] = {{translations[0], strings}};
    const platform::VersionResourceView view{FixedFileInfo{}, translations, tables};
    std::string block(platform::VersionResourceSize(view), '\0');
    platform::WriteVersionResource(view, reinterpret_cast<uint8_t*>(block.data()));
    return block;
}

// The malformed-block test relies on LegalCopyright being the first name and 14 characters long;
// changing it moves the offsets used there.
std::string SampleBlock() {
    static const platform::VersionStringView strings[] = {{"LegalCopyright", "(C) us"},
                                                          {"PrivateBuild", "b"}};
    return BlockOf(strings);
}

// Puts the block between two other sections, so that a reader has to pick it by name and not by
// position.
fwtest::ElfImage ImageWithBlock(bool is64, const std::string& block) {
    return fwtest::BuildElfImage(is64, {{".text", "code"}, {".fwversion", block}, {".data", "xy"}});
}
// ELF reserves section 0 as an empty entry, so .text is 1, .fwversion 2 and .data 3. With the name
// table at 4 there are five sections, which makes 5 the first index out of range below.
constexpr size_t kVersionIndex = 2;

TEST(VersionResource, SectionIsFoundInBothFileClassesAndFromDisk) {
    const std::string block = SampleBlock();
    fwtest::TestFolder folder("fw-version");
    // The loop runs the 64-bit layout first, then the 32-bit one, whose header and section entries
    // have other sizes and field offsets.
    for (bool is64 : {true, false}) {
        SCOPED_TRACE(is64);
        const fwtest::ElfImage image = ImageWithBlock(is64, block);
        const auto found = platform::FindVersionResourceInImage(Bytes(image.bytes));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(std::string(found->begin(), found->end()), block);
        fwtest::WriteFile(folder / "module.so", image.bytes);
        const auto fromFile = platform::ReadVersionResourceBytes(folder / "module.so");
        ASSERT_TRUE(fromFile.has_value());
        // Reading through the file must give the same bytes as searching the image in memory.
        EXPECT_EQ(*fromFile, *found);
    }
}

TEST(VersionResource, MalformedFilesAreRefused) {
    const std::string block = SampleBlock();
    using Mutation = std::function<void(fwtest::ElfImage&)>;
    // Each entry damages one thing in an otherwise good image. Bytes 4 and 5 of an ELF file are
    // its class and byte order. The wrapping offsets are there for sums that overflow: UINT64_MAX
    // - 2 plus a size of 10 is 7, which would pass a plain check of the end against the file size.
    // Section type 8 is the one that occupies no bytes in the file.
    const std::vector<std::pair<const char*, Mutation>> cases = {
        {"not ELF", [](auto& i) { i.bytes[1] = 'X'; }},
        {"big-endian", [](auto& i) { i.bytes[5] = 2; }},
        {"unknown class", [](auto& i) { i.bytes[4] = 3; }},
        {"cut inside the file header", [](auto& i) { i.bytes.resize(40); }},
        {"cut inside the section table", [](auto& i) { i.bytes.resize(i.bytes.size() - 1); }},
        {"table behind the end", [](auto& i) { i.PutWord(i.TableOffsetField(), i.bytes.size()); }},
        {"table offset that wraps", [](auto& i) { i.PutWord(i.TableOffsetField(), UINT64_MAX - 8); }},
        {"entries too small", [](auto& i) { i.Put16(i.EntrySizeField(), 32); }},
        {"entries too large", [](auto& i) { i.Put16(i.EntrySizeField(), 0xFFFF); }},
        {"no sections", [](auto& i) { i.Put16(i.CountField(), 0); }},
        {"name table index out of range", [](auto& i) { i.Put16(i.NamesIndexField(), 5); }},
        {"name table behind the end",
         [](auto& i) { i.PutWord(i.OffsetField(i.sectionCount - 1), i.bytes.size() + 1); }},
        {"name table larger than the file",
         [](auto& i) { i.PutWord(i.SizeField(i.sectionCount - 1), 1u << 30); }},
        {"name outside the name table", [](auto& i) { i.Put32(i.NameField(kVersionIndex), 0x7FFFFFFF); }},
        {"section behind the end", [](auto& i) { i.PutWord(i.OffsetField(kVersionIndex), i.bytes.size()); }},
        {"section running past the end",
         [](auto& i) { i.PutWord(i.SizeField(kVersionIndex), i.bytes.size()); }},
        {"section offset that wraps",
         [](auto& i) { i.PutWord(i.OffsetField(kVersionIndex), i.is64 ? UINT64_MAX - 2 : UINT32_MAX - 2); }},
        {"section without bytes in the file", [](auto& i) { i.Put32(i.TypeField(kVersionIndex), 8); }},
    };
    for (bool is64 : {true, false}) {
        for (const auto& [what, mutate] : cases) {
            SCOPED_TRACE(std::string(what) + (is64 ? " (64)" : " (32)"));
            // Built anew for every case, since the mutation changes the image in place and damage
            // must not carry over to the next one.
            fwtest::ElfImage image = ImageWithBlock(is64, block);
            mutate(image);
            EXPECT_FALSE(platform::FindVersionResourceInImage(Bytes(image.bytes)).has_value());
        }
    }
}

TEST(VersionResource, OnlyTheExactSectionNameCountsAndLargeSectionsAreNotRead) {
    const std::string block = SampleBlock();
    // One character short, one too many, without the dot, and in the wrong case: a prefix match or
    // a comparison without regard to case would accept some of these.
    for (const char* name : {".fwversio", ".fwversion2", "fwversion", ".FWVERSION"}) {
        SCOPED_TRACE(name);
        const fwtest::ElfImage image = fwtest::BuildElfImage(true, {{name, block}});
        EXPECT_FALSE(platform::FindVersionResourceInImage(Bytes(image.bytes)).has_value());
    }
    // The name is the last one of the name table, its terminator the table's last byte.
    fwtest::ElfImage last = fwtest::BuildElfImage(true, {{".fwversion", block}});
    // Guards against a name check that is one byte too strict at the end of the table.
    EXPECT_TRUE(platform::FindVersionResourceInImage(Bytes(last.bytes)).has_value());

    // One byte over the limit, the smallest size that has to be refused.
    const std::string large(platform::kMaxVersionResourceSize + 1, 'x');
    const fwtest::ElfImage image = fwtest::BuildElfImage(true, {{".fwversion", large}});
    EXPECT_FALSE(platform::FindVersionResourceInImage(Bytes(image.bytes)).has_value());
}

// ---- The block ----

TEST(VersionResource, BlockRoundTripsAndEveryCutIsRefused) {
    const std::string block = SampleBlock();
    const std::optional<VersionResource> r = platform::ParseVersionResource(Bytes(block));
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->tables.size(), 1u);
    EXPECT_EQ(*r->FindString(0x040904B0, "PrivateBuild"), "b");
    // Writing the parsed form again must reproduce every byte, which shows that parsing loses
    // nothing and that the layout is deterministic.
    const std::vector<uint8_t> again = r->Serialize();
    EXPECT_EQ(std::string(again.begin(), again.end()), block);

    for (size_t n = 0; n < block.size(); ++n) {
        std::string cut = block.substr(0, n);
        // The size field at offset 4 is set to the cut length, so a refusal must come from the
        // missing content and not just from a size that disagrees. Cuts below 8 bytes have no room
        // for the whole field.
        if (cut.size() >= 8)
            base::StoreLe32(reinterpret_cast<uint8_t*>(cut.data()) + 4, static_cast<uint32_t>(n));
        EXPECT_FALSE(platform::ParseVersionResource(Bytes(cut)).has_value()) << n;
    }
}

TEST(VersionResource, MalformedBlocksAreRefused) {
    const std::string good = SampleBlock();
    // Offsets in the sample: the table at 68 (language, code page, count), its first name length
    // at 74 and the name at 76.
    constexpr size_t kFirstName = 76;
    // Overwrites bytes without changing the length, so the block's size field stays right and the
    // patched bytes are the sole damage.
    auto patched = [&](size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Appends and corrects the size field, so that the extra byte itself has to be noticed.
    auto grown = [&](const std::string& extra) {
        std::string b = good + extra;
        base::StoreLe32(reinterpret_cast<uint8_t*>(b.data()) + 4, static_cast<uint32_t>(b.size()));
        return b;
    };
    // The size field is little-endian, so the two patched values claim 255 and 8 bytes. Both bad
    // names keep the 14 characters of LegalCopyright, which leaves the stored name length true.
    // The one with a NUL passes its length explicitly, as the string would otherwise end at the
    // NUL.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"tag", patched(0, "FWVX")},
        {"size field larger", patched(4, std::string("\xFF\x00\x00\x00", 4))},
        {"size field smaller", patched(4, std::string("\x08\x00\x00\x00", 4))},
        {"trailing byte", grown("x")},
        {"signature", patched(8, "ABCD")},
        {"name with a backslash", patched(kFirstName, "Legal\\opyright")},
        {"name with a NUL", patched(kFirstName, std::string("Legal\0opyright", 14))},
    };
    // Two names that differ only in case.
    static const platform::VersionStringView pair[] = {{"Ab", "1"}, {"Cd", "2"}};
    std::string duplicate = BlockOf(pair);
    // Steps from the first name to the second: 2 for "Ab", 2 for the value length, 1 for "1" and 2
    // for the next name length, so 76 + 7 = 83. "Cd" there becomes "aB", equal to "Ab" but for
    // case.
    duplicate.replace(kFirstName + 2 + 2 + 1 + 2, 2, "aB");
    // Proves that the fixed offset still points at the name. If the layout moved, the patches
    // would hit other bytes and their refusals would show nothing about names.
    ASSERT_EQ(good.substr(kFirstName, 14), "LegalCopyright");
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(platform::ParseVersionResource(Bytes(bytes)).has_value());
    }
    // The unpatched pair must parse, so that the refusal below can be put down to the repeated
    // name.
    ASSERT_TRUE(platform::ParseVersionResource(Bytes(BlockOf(pair))).has_value());
    ASSERT_EQ(duplicate.substr(kFirstName + 7, 2), "aB");
    EXPECT_FALSE(platform::ParseVersionResource(Bytes(duplicate)).has_value());
}

// VersionResourceSize reports a view it will not write as size 0, so a caller learns of it before
// providing a buffer.
TEST(VersionResource, WriterRefusesWhatTheReaderWouldRefuse) {
    const platform::VersionTranslation t[] = {{0x0409, 0x04B0}, {0x0407, 0x04B0}};
    const platform::VersionStringView dup[] = {{"PrivateBuild", "a"}, {"privatebuild", "b"}};
    const platform::VersionStringView slash[] = {{"A\\B", "a"}};
    // One character over the limit. The view in tooLong refers to this string, which therefore has
    // to stay alive through the checks.
    const std::string longName(platform::kMaxVersionNameLength + 1, 'n');
    const platform::VersionStringView tooLong[] = {{longName, "a"}};
    const platform::VersionStringView one[] = {{"A", "a"}};
    // The same translation twice would leave it open which table a lookup should answer from.
    const platform::VersionTableView dupTables[] = {{t[0], one}, {t[0], one}};
    const platform::VersionTableView twoTables[] = {{t[0], one}, {t[1], one}};
    const platform::VersionTableView dupNames[] = {{t[0], dup}};
    const platform::VersionTableView slashNames[] = {{t[0], slash}};
    const platform::VersionTableView longNames[] = {{t[0], tooLong}};
    EXPECT_EQ(platform::VersionResourceSize({FixedFileInfo{}, t, dupTables}), 0u);
    EXPECT_EQ(platform::VersionResourceSize({FixedFileInfo{}, t, dupNames}), 0u);
    EXPECT_EQ(platform::VersionResourceSize({FixedFileInfo{}, t, slashNames}), 0u);
    EXPECT_EQ(platform::VersionResourceSize({FixedFileInfo{}, t, longNames}), 0u);

    // Two tables for two translations are fine and each answers for its own.
    const platform::VersionResourceView view{FixedFileInfo{}, t, twoTables};
    std::vector<uint8_t> bytes(platform::VersionResourceSize(view));
    // An empty buffer would mean the view was refused; stop before the writer is handed it.
    ASSERT_FALSE(bytes.empty());
    platform::WriteVersionResource(view, bytes.data());
    const std::optional<VersionResource> r = platform::ParseVersionResource(bytes);
    ASSERT_TRUE(r.has_value());
    // 0x0407 is the second table's language, and the name was written as "A", so this also covers
    // lookup without regard to case.
    EXPECT_NE(r->FindString(0x040704B0, "a"), nullptr);
    EXPECT_EQ(r->Serialize(), bytes);
}

}  // namespace
