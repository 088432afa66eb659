// The agent's paths and lists: the boot-header offset, the temporary program file it owns, the
// name lists, the body series table and the log lines of the path setters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/agent/BootHeaderFile.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "engine/testing/AgentTestSupport.h"
#include "engine/testing/EngineTestSupport.h"

namespace {

using Agent = C_FusewrightAgent;
using agenttest::List;
using enginetest::Texts;
namespace fs = std::filesystem;

// The boot-header tests give the agent the bare name and write the file at this path, so they hold
// only while the agent looks up relative names in this same folder.
std::string ProgramFolderFile(const std::string& name) {
    return enginetest::Root() / "program" / name;
}

// The image is size bytes of 0x5A with the 32-bit offset laid over 0x110 to 0x113, low byte first.
// Bytes of the field that fall past size are dropped, so size 0x113 holds three of the four and
// size 0 gives an empty image.
std::string BootHeader(size_t size, uint32_t offset) {
    std::string image(size, '\x5A');
    for (size_t i = 0; i < 4 && 0x110 + i < size; ++i) {
        // With offset 0x12345678 the bytes become 78, 56, 34, 12, starting at 0x110.
        image[0x110 + i] = static_cast<char>(offset >> (8 * i));
    }
    return image;
}

class FusewrightAgentBootHeader : public enginetest::NoLeftoversTest {
protected:
    // The case file has to go before the base class runs its own tear-down, or it would count as a
    // leftover itself. Removing a file that does not exist is no error, so tests that did not
    // write it pass here too.
    void TearDown() override {
        fs::remove(ProgramFolderFile("BootHeaderCase.bin"));
        NoLeftoversTest::TearDown();
    }
};

TEST_F(FusewrightAgentBootHeader, OffsetComesFromTheFileInTheProgramFolder) {
    struct Case {
        const char* name;
        bool present;
        size_t size;
        uint32_t expected;  // with 0x17 as the offset before
    };
    // The offset field ends at 0x113, so 0x114 is the shortest file that holds it whole; one byte
    // less must leave the offset as it was.
    const Case cases[] = {
        {"whole header", true, 0x200, 0x40},
        {"longer than what is read", true, 0x1000, 0x12345678},
        {"ends with the offset field", true, 0x114, 0x80},
        {"ends inside the offset field", true, 0x113, 0x17},
        {"empty file", true, 0, 0x17},
        {"missing file", false, 0, 0x17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing-file case depends on this, because the case before it has left an empty file
        // under the same name.
        fs::remove(ProgramFolderFile("BootHeaderCase.bin"));
        enginetest::WriteFile(ProgramFolderFile("BootHeaderPrevious.bin"), BootHeader(0x200, 0x17));
        if (c.present) {
            enginetest::WriteFile(ProgramFolderFile("BootHeaderCase.bin"), BootHeader(c.size, c.expected));
        }
        Agent agent;
        agent.SetBootHeaderFilePath("BootHeaderPrevious.bin");
        // A known non-zero start lets the loop tell a kept offset (0x17) from one that was reset
        // to 0. If this first read failed, the rest of the case would prove nothing.
        ASSERT_EQ(agent.GetUserAreaSectorOffset(), 0x17u);
        agent.SetBootHeaderFilePath("BootHeaderCase.bin");
        EXPECT_EQ(agent.GetUserAreaSectorOffset(), c.expected);
        EXPECT_EQ(std::string(agent.GetBootHeaderFilePath()), "BootHeaderCase.bin");  // stored as given
        fs::remove(ProgramFolderFile("BootHeaderPrevious.bin"));
    }
    EXPECT_NE(enginetest::LogText().find("BootHeaderCase.bin ends before the sector offset, the offset stays "
                                         "0x00000017"),
              std::string::npos);
}

TEST_F(FusewrightAgentBootHeader, AFreshAgentKeepsOffsetZeroWithoutAFile) {
    Agent agent;
    // No header was read before, so the value that a missing file leaves in place is the agent's
    // initial 0.
    agent.SetBootHeaderFilePath("DeviceInfo\\NoSuchBootHeader.bin");
    EXPECT_EQ(agent.GetUserAreaSectorOffset(), 0u);
}

TEST_F(FusewrightAgentBootHeader, HdbWrappedHeaderIsDecodedAndItsImageRemoved) {
    enginetest::TestFolder folder("agent-boot-hdb");
    enginetest::WriteFile(folder / "image.bin", BootHeader(0x200, 0x0000C0DE));
    // The image is wrapped in an HDB file instead of being written raw. The agent gets no hint
    // about the format, so it has to recognise the wrapping and take the offset from the decoded
    // image.
    C_QVHeaderBinFile saver;
    saver.GetHeader().SetBodyName("BOOT");
    saver.SetBinFilePath((folder / "image.bin").c_str());
    ASSERT_EQ(saver.Save(ProgramFolderFile("BootHeaderCase.bin").c_str(), 1), 1);
    Agent agent;
    agent.SetBootHeaderFilePath("BootHeaderCase.bin");
    EXPECT_EQ(agent.GetUserAreaSectorOffset(), 0xC0DEu);
    // The fixture checks that the decoded image left nothing behind.
}

TEST(FusewrightAgentBootHeaderFile, ReaderNeverTakesBytesPastTheEnd) {
    enginetest::TestFolder folder("boot-header");
    // The sizes step around the 0x114 limit: 0x110 holds none of the field, 0x111 one byte, 0x113
    // three and 0x114 all four. The last two sizes are well past it.
    for (size_t size : {0x110u, 0x111u, 0x113u, 0x114u, 0x202u, 0x203u}) {
        enginetest::WriteFile(folder / "b.bin", BootHeader(size, 0xA1B2C3D4));
        // The 7 is a marker: a file that is too short must leave the caller's variable untouched,
        // not partly filled.
        uint32_t offset = 7;
        const engine::BootHeaderRead read =
            engine::ReadBootHeaderSectorOffset((folder / "b.bin").c_str(), &offset);
        EXPECT_EQ(read, size >= 0x114 ? engine::BootHeaderRead::Read : engine::BootHeaderRead::TooShort)
            << size;
        EXPECT_EQ(offset, size >= 0x114 ? 0xA1B2C3D4u : 7u) << size;
    }
    uint32_t offset = 7;
    // A folder path is reported as Missing, not as TooShort, although something exists under that
    // name.
    EXPECT_EQ(engine::ReadBootHeaderSectorOffset(folder.Path().c_str(), &offset),
              engine::BootHeaderRead::Missing);
}

// ---- The temporary program file belongs to the agent ----

TEST(FusewrightAgentTempFile, ReplacedResetOrDestroyedTempFileIsDeleted) {
    enginetest::TestFolder folder("agent-temp");
    const std::string a = folder / "a.wmp";
    const std::string b = folder / "b.wmp";
    enginetest::WriteFile(a, "aaaa");
    enginetest::WriteFile(b, "bbbbbb");
    {
        // The inner block ends the agent's life before the check on b, so its destructor is what
        // deletes the file.
        Agent agent;
        agent.SetTempFilePath(a.c_str());
        agent.SetTempFilePath(a.c_str());  // the same file again is kept
        EXPECT_TRUE(fs::exists(a));
        agent.SetTempFilePath(b.c_str());
        EXPECT_FALSE(fs::exists(a));
        EXPECT_EQ(std::string(agent.GetTempFilePath()), b);
        EXPECT_TRUE(fs::exists(b));
    }
    EXPECT_FALSE(fs::exists(b)) << "deleted with the agent";

    enginetest::WriteFile(a, "aaaa");
    Agent agent;
    agent.SetTempFilePath(a.c_str());
    // Resetting the parameters gives up the temporary file as well: it is deleted from disk and
    // the stored path becomes empty.
    agent.OnInitParameters(0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(std::string(agent.GetTempFilePath()), "");

    agent.SetTempBinFileCheckSum(0x55);
    // Pointing to a file that does not exist clears the check sum, so the 0x55 of an earlier file
    // cannot be taken for the new one's.
    agent.SetTempFilePath((folder / "missing.wmp").c_str());
    EXPECT_EQ(agent.GetTempBinFileCheckSum(), 0u);
    agent.SetTempFilePath(folder.Path().c_str());  // a folder is never deleted
    // Replacing the path is the moment the old one would be deleted, so this call is what puts the
    // folder at risk.
    agent.SetTempFilePath("");
    EXPECT_TRUE(fs::is_directory(folder.Path()));
}

// ---- Paths and lists ----

TEST(FusewrightAgentPaths, PathsAreStoredAsGivenAndLoggedUnlessDocuments) {
    // Only what this test logs (other test programs share the log and may write any digits).
    const size_t logStart = enginetest::LogText().size();
    Agent agent;
    agent.SetAppHeaderFilePath("DeviceInfo\\AppHeader.bin");
    agent.SetUploadFilePath("/tmp/read back.bin");
    // The unusual number in these two names makes them easy to search for. Their setters must
    // store the path without writing it to the log.
    agent.SetUserGuideENFilePath("Doc\\Guide-7731.pdf");
    agent.SetHintPicFilePath("Pic\\Hint-7731");
    EXPECT_EQ(std::string(agent.GetAppHeaderFilePath()), "DeviceInfo\\AppHeader.bin");
    EXPECT_EQ(std::string(agent.GetUploadFilePath()), "/tmp/read back.bin");
    EXPECT_EQ(std::string(agent.GetUserGuideENFilePath()), "Doc\\Guide-7731.pdf");
    const std::string log = enginetest::LogText().substr(logStart);
    EXPECT_NE(log.find("=> C_FusewrightAgent::SetAppHeaderFilePath(), FilePath = DeviceInfo\\AppHeader.bin"),
              std::string::npos);
    EXPECT_NE(log.find("=> C_FusewrightAgent::SetUploadFilePath(), UploadFilePath = /tmp/read back.bin"),
              std::string::npos);
    EXPECT_EQ(log.find("Guide-7731"), std::string::npos);
    EXPECT_EQ(log.find("Hint-7731"), std::string::npos);
}

TEST(FusewrightAgentPaths, ListsAreReplacedWholeInBothDirections) {
    Agent agent;
    agent.SetDeviceInfoList(List({"ZT100A.dev", "ZT200A.dev"}));
    // The output list starts longer than the stored one, so a getter that appended or overwrote in
    // place would leave old entries behind.
    TextList out = List({"old1", "old2", "old3"});
    agent.GetDeviceInfoList(out);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"ZT100A.dev", "ZT200A.dev"}));
    agent.SetDeviceInfoList(TextList());
    agent.GetDeviceInfoList(out);
    EXPECT_EQ(out.GetCount(), 0);

    TextList given = List({"v1.ini"});
    agent.SetSpecialVersionListFilePath(given);
    // Adding to the caller's list after the call must not reach the agent, which holds its own
    // copy with one entry.
    given.Add("v2.ini");
    agent.GetSpecialVersionListFilePath(out);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"v1.ini"}));
}

// ---- The body series table ----

TEST(FusewrightAgentBodyList, OnlyRowsBelowTheHeaderCountAreCopied) {
    tagBodyListData table;
    table.Header = List({"ZT100", "ZT200", "ZT300"});
    // Rows are filled directly, not through SetRow, to get data in rows 3 and 4 although the
    // header has three entries.
    for (int i = 0; i < 5; ++i) {
        table.Rows[i] = List({("body" + std::to_string(i)).c_str()});
    }
    table.Trailer = List({"end"});

    Agent agent;
    agent.SetBodyListData(table);
    tagBodyListData out;
    // Row 4 is outside the copied range, so it ends up empty only if the copy clears the target
    // first.
    out.Rows[4] = List({"stale"});
    agent.GetBodyListData(out);
    EXPECT_EQ(out.GetHeaderCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Texts(out.Rows[i]), (std::vector<std::string>{"body" + std::to_string(i)}));
    }
    EXPECT_EQ(out.Rows[3].GetCount(), 0);
    EXPECT_EQ(out.Rows[4].GetCount(), 0);
    EXPECT_EQ(Texts(out.Trailer), (std::vector<std::string>{"end"}));

    // An empty header copies nothing, rows and trailer included.
    tagBodyListData headless;
    headless.Rows[0] = List({"body0"});
    headless.Trailer = List({"end"});
    // The target still holds the three rows and the trailer from above; all of it has to
    // disappear.
    agent.SetBodyListData(headless);
    agent.GetBodyListData(out);
    EXPECT_EQ(out.GetHeaderCount(), 0);
    EXPECT_EQ(out.Rows[0].GetCount(), 0);
    EXPECT_EQ(out.Trailer.GetCount(), 0);
}

TEST(FusewrightAgentBodyList, TableOperationsIgnoreRowsOutsideTheHeader) {
    tagBodyListData table;
    table.SetHeader(TextList());
    EXPECT_EQ(table.GetHeaderCount(), 0);
    // A row can be set only below the header count. With a count of 0 even row 0 is refused, and
    // reading it empties the caller's list.
    table.SetRow(0, List({"a"}));  // no header yet
    TextList out = List({"old"});
    table.GetRow(0, out);
    EXPECT_EQ(out.GetCount(), 0);

    TextList many;
    // 300 header entries exceed the 256 rows, so row 256 passes the header check and must be
    // stopped by the size of the table.
    for (int i = 0; i < 300; ++i) {
        many.Add(C_CLString(std::to_string(i).c_str()));
    }
    table.SetHeader(many);
    table.SetRow(255, List({"last"}));
    table.SetRow(256, List({"beyond"}));  // there are 256 rows only
    table.SetRow(-1, List({"negative"}));
    table.SetRow(1, TextList());
    table.GetRow(255, out);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"last"}));
    table.GetRow(256, out);
    EXPECT_EQ(out.GetCount(), 0);
    tagBodyListData copy;
    table.CopyTo(copy);
    copy.GetRow(255, out);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"last"}));
    table.Clear();
    EXPECT_EQ(table.GetHeaderCount(), 0);
    // The row is read directly because GetRow would return an empty list for a header count of 0
    // whether or not the row was cleared.
    EXPECT_EQ(table.Rows[255].GetCount(), 0);
}

}  // namespace
