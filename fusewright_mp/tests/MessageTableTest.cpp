// The message table and the language file: which replacement texts are taken, how an entry's
// value is cut, and where the reading stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "fusewright_mp/ConversionFormats.h"
#include "fusewright_mp/LanguageFile.h"
#include "fusewright_mp/MessageTable.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

using fusewright_mp::CMessageTable;
namespace fs = std::filesystem;

// Index 27 lies past the filled entries: Get gives an empty string for it, and the cases below
// have Set refuse both 27 and -1.
TEST(MessageTable, BuiltInTextsAndTheSpecifierRule) {
    CMessageTable table;
    EXPECT_EQ(table.Get(0), "Download completed!");
    EXPECT_EQ(table.Get(4), "Download success!! Total spend time: %d (ms).");
    EXPECT_EQ(table.Get(26), "Read device setting fail (Body: %s is not found).");
    EXPECT_EQ(table.Get(27), "");

    struct Case {
        int index;
        const char* text;
        bool taken;
    };
    // A replacement is taken when its conversion specifiers equal the built-in ones in number,
    // order and spelling. Entry 4 holds one %d, so %5d is refused although its argument type is
    // the same. A doubled percent sign prints a plain one and counts for nothing, which lets
    // "100%% fertig" into an entry without specifiers, while a lone % at the end is refused.
    const Case cases[] = {
        {4, "Fertig in %d ms", true},
        {4, "Fertig in %s ms", false},   // another argument type
        {4, "Fertig in %d %d", false},   // one argument more
        {4, "Fertig", false},            // one argument less
        {4, "Fertig in %5d ms", false},  // not the same specifier
        {11, "Verbunden: %d (100%%)", true},
        {17, "&About %s %n", false},
        {17, "&About %", false},
        {0, "Fertig!", true},
        {0, "Fertig %s", false},  // an entry that is no format takes no specifier
        {0, "100%% fertig", true},
        {27, "no such entry", false},
        {-1, "no such entry", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a fresh table, since several use the same index and a text taken earlier
        // would hide a wrong result later.
        CMessageTable t;
        EXPECT_EQ(t.Set(c.index, c.text), c.taken);
        EXPECT_EQ(t.Get(c.index), c.taken ? std::string(c.text) : std::string(CMessageTable::BuiltIn(c.index)));
    }

    // A specifier comes back whole, with its flags, width, precision and length, and the star of
    // %*d is kept. The %% is left out.
    EXPECT_EQ(*fusewright_mp::ConversionSpecifiers("a %-08.3lf b %*d %%"),
              (std::vector<std::string>{"%-08.3lf", "%*d"}));
}

class LanguageFile : public ::testing::Test {
protected:
    void Write(const std::string& content) {
        fs::create_directories(folder_ / "DeviceInfo");
        fwtest::WriteFile(folder_ / "DeviceInfo/Language.ini", content);
    }
    // The language number selects the section by its hexadecimal value: 1033 is 0x0409. Only the
    // control texts are cleared here; table_ keeps what earlier loads in the same test put into
    // it.
    uint32_t Load(uint32_t language = 1033) {
        controls_.clear();
        return fusewright_mp::LoadLanguageTable(folder_.Path() + "/", language, table_,
                                                [this](int id, const std::string& text) { controls_[id] = text; });
    }

    fwtest::TestFolder folder_{"mp-language"};
    CMessageTable table_;
    std::map<int, std::string> controls_;
};

TEST_F(LanguageFile, EntriesReplaceMessagesAndControlTexts) {
    // An entry is kind, number and quoted text: kind 2 replaces a message, kind 1 a control text,
    // and kind 3 is passed over. Numbers may be decimal or hexadecimal, so 0x10 is message 16.
    Write("[0x0409]\nCOUNT=0x6\n"
          "00000=2,0x10,\"IDs differ!\"\n"
          "00001=1,1149,\"Start\"\n"
          "00002=1,1150, \"Blank\"\n"
          "00003=1,1146,\"Mark: %d\"\n"
          "00004=1,1148,\"Sum: 0x%08X\"\n"
          "00005=3,1,\"other kind\"\n"
          "[0x0404]\nCOUNT=1\n00000=2,0,\"wrong section\"\n");
    EXPECT_EQ(Load(), 0u);
    EXPECT_EQ(table_.Get(16), "IDs differ!");
    EXPECT_EQ(table_.Get(0), "Download completed!");
    const std::map<int, std::string> expected = {
        {1149, "Start"},
        {1150, "\"Blank"},  // a blank after the comma keeps the opening quote
        {1148, "Sum: 0x%08X"},
    };
    EXPECT_EQ(controls_, expected);  // the label 1146 with another format is refused
}

TEST_F(LanguageFile, WhereTheReadingStops) {
    // COUNT promises 00000 to 00002 but 00001 is absent. The load fails at that gap: message 12 is
    // already replaced and stays so, while 13 keeps its built-in text.
    Write("[0x0409]\nCOUNT=3\n00000=2,12,\"Getrennt\"\n00002=2,13,\"Erfolg\"\n");
    EXPECT_EQ(Load(), fusewright_mp::kLoadFileFailed);
    EXPECT_EQ(table_.Get(12), "Getrennt");
    EXPECT_EQ(table_.Get(13), "Success");

    // 2052 is 0x0804, which the file lacks. Neither that nor a COUNT of 0 is an error, unlike a
    // missing file.
    EXPECT_EQ(Load(2052), 0u) << "a missing section";
    Write("[0x0409]\nCOUNT=0\n00000=2,12,\"x\"\n");
    EXPECT_EQ(Load(), 0u);
    fs::remove(folder_ / "DeviceInfo/Language.ini");
    EXPECT_EQ(Load(), fusewright_mp::kLoadFileFailed);
}

}  // namespace
