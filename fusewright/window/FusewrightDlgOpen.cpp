// Opening program files: the Load File and Load MTP File commands and the checks an image passes
// before the agent takes it (the body it was built for, the option tools' conversion, the maker's
// check pattern, the body's memory and reserved areas, the security fuse).
//
// The agent's program image is always a working copy in the private temporary folder: the image
// extracted from an HDB file, the bit-reversed image, or a plain copy of the chosen file. The
// agent deletes its working copy when it gets a new one, so the user's own file is never handed
// over and never deleted here. A refused file leaves nothing behind: the download must never fall
// back on a working copy or a path the checks turned down.
//
// Nothing is read whole before its size is known: a plain image longer than the body's memory is
// refused from its size, an HDB image from the size its entry gives (nothing longer than the
// body's memory is unpacked), an MTP file by its body's limit.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "engine/process/WriterProcess.h"
#include "foundation/common/FileHelpers.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/support/WriterRunSupport.h"
#include "fusewright/window/FusewrightDlg.h"
#include "ideprobe/Ideprobe.h"
#include "platform/DynLib.h"
#include "platform/Launcher.h"
#include "platform/SafeSave.h"
#include "platform/TempDir.h"
#include "platform/TextFile.h"
#include "platform/UiService.h"
#include "platform/base/AsciiCase.h"

using namespace fusewright;

namespace {

constexpr char kCaption[] = "Fusewright";
constexpr char kFileFailed[] = "The file is failed, please checked!";
constexpr char kIdeprobeLibrary[] = "libIdeprobe.so";
constexpr char kHdbIncorrect[] =
    "The HDB file is incorrect, please use the newer IDE to rebuild it or contact with Quorvane!";

void Message(const std::string& text, unsigned flags = platform::MB_OK) {
    platform::ShowMessageBox(text, kCaption, flags);
}

std::optional<std::vector<uint8_t>> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (platform::ReadBinaryFile(path, bytes) != platform::ReadStatus::Ok) {
        return std::nullopt;
    }
    return bytes;
}

// The size of a regular file that opens for reading; nothing for anything else.
std::optional<uint64_t> ReadableFileSize(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(path.c_str(), R_OK) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(st.st_size);
}

void Remove(const std::string& path) {
    if (!path.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

// A new empty file of the private temporary folder; empty when none can be made, with the
// system's error in error when it is given.
std::string NewTempFile(int* error = nullptr) {
    std::string path;
    errno = 0;
    const int fd = platform::CreateTempFile("wmp", path);
    if (fd < 0) {
        if (error != nullptr) {
            *error = errno != 0 ? errno : EIO;
        }
        return {};
    }
    ::close(fd);
    return path;
}

// "The file is failed", and where the temporary folder could not take the working copy (the
// system's error), that folder and the error: the file itself is sound.
std::string FileFailedText(int tempError) {
    return tempError == 0 ? std::string(kFileFailed)
                          : std::string(kFileFailed) + "\n" +
                                platform::TempFolderCannotTake("the program's working copy", tempError);
}

// Refuses the file when its working copy cannot be made: tempError is the system's error where the
// temporary folder could not take it, 0 where the file itself failed the copy.
uint32_t NoWorkingCopy(const std::string& chosen, int tempError) {
    Log(2, "**** FAIL: The working copy of %s cannot be made. ****", chosen.c_str());
    Message(FileFailedText(tempError));
    return 0;
}

// The temporary names of one opening: removed at the end unless the agent took them.
class TempNames {
public:
    TempNames() : t1_(NewTempFile(&error_)), t2_(NewTempFile(&error_)), z_(t1_.empty() ? "" : t1_ + ".zip") {}
    ~TempNames() {
        for (const std::string& path : {t1_, t2_, z_}) {
            if (path != kept_) {
                Remove(path);
            }
        }
    }
    TempNames(const TempNames&) = delete;
    TempNames& operator=(const TempNames&) = delete;

    const std::string& T1() const { return t1_; }
    const std::string& T2() const { return t2_; }
    // The system's error of a name that could not be made; 0 when both were.
    int Error() const { return error_; }
    void Keep(const std::string& path) { kept_ = path; }

private:
    int error_ = 0;
    std::string t1_, t2_, z_, kept_;
};

// Whether the selected body accepts images built for another body: the notice of its entry
// (possibly empty), or nothing when the body does not list it.
std::optional<std::string> AcceptedBody(const C_WriterDaughterBoardInfo& body, const std::string& name) {
    const TextList& names = body.GetSupportBodyList();
    const TextList& notices = body.GetSupportBodyNoticeList();
    for (int i = 0; i < names.GetCount(); ++i) {
        if (base::EqualNoCase(std::string(names.GetAt(i)), name)) {
            return i < notices.GetCount() ? std::string(notices.GetAt(i)) : std::string();
        }
    }
    return std::nullopt;
}

// The body test shared by both kinds of image: true when the image may be used with the body.
bool BodyMatches(const C_WriterDaughterBoardInfo& body, const std::string& selected,
                 const std::string& resource, bool listConsulted, const char* refusal) {
    if (base::EqualNoCase(selected, resource)) {
        return true;
    }
    const std::optional<std::string> notice =
        listConsulted ? AcceptedBody(body, resource) : std::optional<std::string>();
    if (notice) {
        if (!notice->empty()) {
            Message(*notice);
        }
        return true;
    }
    char text[512];
    std::snprintf(text, sizeof text, "%s\nSelect body: %s\nResource body: %s", refusal, selected.c_str(),
                  resource.c_str());
    Message(text);
    return false;
}

uint32_t ByteSum(CFusewrightCommon& common, const std::string& path) {
    uint32_t sum = 0;
    common.GetCheckSumByteBase(C_CLString(path), &sum);
    return sum;
}

}  // namespace

void CFusewrightDlg::OnBtnSelectFile() {
    Log(1, "=> CFusewrightDlg::OnBtnSelectFile()");
    C_FusewrightAgent& agent = *m_pAgent;
    C_WriterDaughterBoardInfo* body = agent.GetBodyInfo();
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    if (body != nullptr && body->GetSupportHDBFile() != 0) {
        request.filter =
            "HDB Files (*.hdb)|*.hdb|Binary Files (*.bin)|*.bin|TSK Files (*.tsk)|*.tsk|All Files (*.*)|*.*||";
        request.defaultExtension = "hdb";
    } else if (body != nullptr && body->GetSupportHDBFileOnly() != 0) {
        request.filter = "HDB Files (*.hdb)|*.hdb||";
        request.defaultExtension = "hdb";
    } else {
        request.filter = "Binary Files (*.bin)|*.bin|TSK Files (*.tsk)|*.tsk|All Files (*.*)|*.*||";
        request.defaultExtension = "bin";
    }
    if (const std::optional<std::string> path = platform::ShowFileDialog(request)) {
        // The image a configuration file brought is the agent's own temporary file.
        if (agent.GetLoadFromConfigFileStatus() && !agent.GetFilePath().empty()) {
            Remove(std::string(agent.GetFilePath()));
        }
        agent.SetLoadFromConfigFileStatus(0);
        if (OpenBinFile(C_CLString(*path)) != 0) {
            agent.SetFilePath(C_CLString(*path));
            agent.SetProgramAction(1);
        } else {
            agent.SetFilePath(C_CLString());
        }
    }
    UpdateInfoPage(1);
    Log(1, "<= CFusewrightDlg::OnBtnSelectFile()");
}

void CFusewrightDlg::OnBtnSelectBlkInfoFile() {
    Log(1, "=> CFusewrightDlg::OnBtnSelectBlkInfoFile()");
    C_FusewrightAgent& agent = *m_pAgent;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    request.filter = "Binary Files (*.bin)|*.bin|TSK Files (*.tsk)|*.tsk|All Files (*.*)|*.*||";
    request.defaultExtension = "bin";
    C_CLString accepted;
    if (const std::optional<std::string> path = platform::ShowFileDialog(request)) {
        // Its size decides; the file itself is read only by the download.
        if (const std::optional<uint64_t> size = ReadableFileSize(*path)) {
            C_WriterDaughterBoardInfo* body = agent.GetBodyInfo();
            const uint64_t limit = body != nullptr ? body->GetBlockInfoSize() : 0;
            if (*size <= limit) {
                accepted = C_CLString(*path);
            } else {
                agent.SetBlockInformationFilePath(C_CLString());
                Message(std::string(ProcessResultText(engine::kProcessBlockInfoLoadFailed)));
            }
        }
    }
    agent.SetBlockInformationFilePath(accepted);
    UpdateInfoPage(1);
    Log(1, "<= CFusewrightDlg::OnBtnSelectBlkInfoFile()");
}

uint32_t CFusewrightDlg::OpenBinFile(const C_CLString& BinFilePath) {
    Log(2, "=> CFusewrightDlg::OpenBinFile(), BinFilePath = %s", BinFilePath.c_str());
    uint32_t accepted = 0;
    try {
        accepted = CheckAndTakeBinFile(BinFilePath);
    } catch (const std::bad_alloc&) {
        Log(2, "**** FAIL: Out of memory while %s was opened. ****", BinFilePath.c_str());
        Message(kFileFailed);
        accepted = 0;
    }
    if (accepted == 0) {
        // Nothing of the refused file stays for the download to take.
        DropProgramFile();
        return 0;
    }
    UpdateInfoPage(1);
    Log(2, "<= CFusewrightDlg::OpenBinFile(), i32RetVal = %d", 1);
    return 1;
}

void CFusewrightDlg::DropProgramFile() {
    C_FusewrightAgent& agent = *m_pAgent;
    agent.SetIsHDBFile(0);
    agent.SetTempFilePath(C_CLString());
    agent.SetTempBinFileCheckSum(0);
    const std::string program(agent.GetFilePath());
    if (agent.GetLoadFromConfigFileStatus() && platform::InPrivateTempDir(program)) {
        Remove(program);
    }
    agent.SetFilePath(C_CLString());
}

uint32_t CFusewrightDlg::CheckAndTakeBinFile(const C_CLString& BinFilePath) {
    C_FusewrightAgent& agent = *m_pAgent;
    TempNames temp;
    agent.SetIsHDBFile(0);
    agent.SetTempFilePath(C_CLString());
    agent.SetTempBinFileCheckSum(0);

    const std::string chosen(BinFilePath);
    C_WriterDaughterBoardInfo* body = agent.GetBodyInfo();
    const std::optional<uint64_t> chosenSize = ReadableFileSize(chosen);
    if (body == nullptr || !chosenSize || temp.T1().empty() || temp.T2().empty()) {
        Message(FileFailedText(temp.Error()));
        return 0;
    }
    const std::string selected(agent.GetBodyName());
    char text[1024];
    const auto tooLong = [&](uint64_t length) {
        std::snprintf(
            text, sizeof text,
            "The input binary size : 0x%02llx byte  is over Bin file size : 0x%02x byte , please check!",
            static_cast<unsigned long long>(length), body->GetCodeSize());
        Message(text);
    };

    // An HDB file leaves its image in T1; one that does not load is damaged. A plain image is
    // measured before anything of it is read or copied.
    C_QVHeaderBinFile hdb;
    hdb.SetBinFilePath(temp.T1().c_str());
    std::string working;
    // The user's own file holds the working copy's bytes: a plain image the body takes as it is.
    bool workingIsChosen = false;
    const bool container = C_QVHeaderBinFile::IsContainer(chosen.c_str());
    if (!container && *chosenSize > body->GetCodeSize()) {
        tooLong(*chosenSize);
        return 0;
    }
    // The image is unpacked no further than the body's memory: a longer one is refused from the
    // size its entry gives.
    hdb.SetBinSizeLimit(std::min<uint64_t>(hdb.GetBinSizeLimit(), body->GetCodeSize()));
    if (container && hdb.Load(chosen.c_str(), 1) == 0) {
        if (hdb.GetRefusedBinSize() != 0) {
            tooLong(hdb.GetRefusedBinSize());
            return 0;
        }
        if (hdb.GetBinWriteError() != 0) {
            Log(2, "**** FAIL: The image of %s cannot be unpacked. ****", chosen.c_str());
            Message(FileFailedText(hdb.GetBinWriteError()));
            return 0;
        }
        Log(2, "**** FAIL: The HDB file %s does not decode. ****", chosen.c_str());
        Message(kHdbIncorrect);
        return 0;
    }
    if (container) {
        const C_QVBinaryHeader& header = hdb.GetHeader();
        if (!BodyMatches(*body, selected, std::string(header.GetBodyName()),
                         body->GetSupportWriteBodyCount() > 0,
                         "Body incorrect, please checked body information!")) {
            return 0;
        }
        // A body that stores images bit-reversed takes the reversed image or nothing.
        working = temp.T1();
        if (body->GetSupportBitReverse() != 0) {
            int copyError = 0;
            if (foundation::CopyFileReverseBits(temp.T1().c_str(), temp.T2().c_str(), &copyError) == 0) {
                return NoWorkingCopy(chosen, copyError);
            }
            working = temp.T2();
        }
        uint32_t address = 0, length = 0;
        uint32_t data[2] = {};
        if (header.GetChipOption(&address, data, &length) != 0) {
            if (length == 0) {
                Message(kHdbIncorrect);
                return 0;
            }
            // The eight ID bytes from the last header byte to the first: the first four in the
            // first word, the other four in the second, each least significant byte first.
            agent.SetUniqueIDData(1, address, __builtin_bswap32(data[1]), __builtin_bswap32(data[0]), length);
        } else {
            agent.SetUniqueIDData(0, 0, 0, 0, 0);
        }
        agent.SetIsHDBFile(1);
    } else {
        const auto record = GetBodyInfoInBin(BinFilePath);
        const std::string resource = ideprobe::RecordBodyName(record.data());
        if (!resource.empty() &&
            !BodyMatches(*body, selected, resource, true, "Body incorrect, please checked binary file!")) {
            return 0;
        }
        // The working copy is the chosen file's bytes in a file of our own, bit-reversed when the
        // body stores images that way (never the plain bytes for such a body). The plain copy's
        // error is the private folder's: the bytes are read before it is written.
        int copyError = 0;
        if (body->GetSupportBitReverse() != 0) {
            if (foundation::CopyFileReverseBits(chosen.c_str(), temp.T2().c_str(), &copyError) != 0) {
                working = temp.T2();
            }
        } else if (const auto bytes = ReadWhole(chosen)) {
            if (platform::SaveFile(temp.T2(), bytes->data(), bytes->size(), {}, nullptr, &copyError)) {
                working = temp.T2();
                workingIsChosen = true;
            }
        }
        if (working.empty()) {
            return NoWorkingCopy(chosen, copyError);
        }
        agent.SetUniqueIDData(0, 0, 0, 0, 0);
    }

    temp.Keep(working);
    agent.SetTempFilePath(C_CLString(working));
    agent.SetTempBinFileCheckSum(ByteSum(*m_pCommon, working));

    const C_CLString workingPath(working);
    if (body->GetNeedCheckBinTag() > 0) {
        // The option tool converts the user's own file when it holds the working copy's bytes;
        // otherwise a copy of its own, since the working copy goes with the refusal.
        std::string toolImage = chosen;
        if (!workingIsChosen) {
            toolImage = NewTempFile();
            std::error_code error;
            if (toolImage.empty() ||
                !std::filesystem::copy_file(working, toolImage,
                                            std::filesystem::copy_options::overwrite_existing, error)) {
                Remove(toolImage);
                toolImage = working;
            }
        }
        // The tool runs in the chosen file's folder (the file Load File took, which a mode switch
        // checks again; an HDB file's, not its private copy's), where the copy it names without a
        // folder goes for an image path without ".bin".
        if (CheckBinFileFormat(workingPath, static_cast<int>(body->GetNeedCheckBinTag()),
                               C_CLString(toolImage), platform::FolderOf(chosen)) != 0) {
            return 0;
        }
        if (toolImage != chosen && toolImage != working) {
            Remove(toolImage);
        }
    }
    if (body->GetCheckPatternCount() > 0 && CheckBinFilePattern(workingPath) != 0) {
        return 0;
    }
    const auto image = ReadWhole(working);
    if (!image) {
        // A working copy that cannot be read is no image to download.
        Log(2, "**** FAIL: The working copy %s cannot be read. ****", working.c_str());
        Message(kFileFailed);
        return 0;
    }
    if (image->size() > body->GetCodeSize()) {
        tooLong(image->size());
        return 0;
    }
    const uint32_t length = static_cast<uint32_t>(image->size());
    const C_CLArray<tagReservedInfo*>& reserved = body->GetReservedList();
    for (int i = 0; i < reserved.GetCount(); ++i) {
        const tagReservedInfo* area = reserved.GetAt(i);
        if (area == nullptr || area->offset >= length || area->length == 0) {
            continue;
        }
        const uint32_t size = std::min<uint32_t>(area->length, length - area->offset);
        const uint8_t first = (*image)[area->offset];
        if (m_pCommon->CheckIsBlank(image->data(), length, static_cast<int32_t>(area->offset),
                                    static_cast<int32_t>(size), first) == 0) {
            std::snprintf(text, sizeof text,
                          "Error , reserved area : 0x%02x ~ 0x%02x can not fill data ,please check again!",
                          area->offset, area->offset + size - 1);
            Message(text);
            return 0;
        }
    }
    if (length <= body->GetStandAloneCodeOffset()) {
        Message("The binary file is failed, please checked!");
        return 0;
    }
    agent.SetEndAddress(agent.GetStartAddress() + length - body->GetStandAloneCodeOffset() - 1);
    agent.SetBinFileCheckSum(ByteSum(*m_pCommon, working));

    if (body->GetSecurityEnable() != 0) {
        int32_t requested = m_pWriterProcess->IsBinFileSecured(workingPath, body);
        if (agent.GetOnlineModeEnable()) {
            if (requested) {
                std::snprintf(
                    text, sizeof text,
                    "Your binary file offset : 0x%04x data is not 0xFF , will cause security enable.\r\n"
                    "Do you want to disable security function? (Select [Yes] , will set : 0x%04x data to "
                    "0xFF)\n[Note: If select [No] and use step-by-step to program , you have to run "
                    "[Secure] to enable security function.]",
                    body->GetSecurityAddress(), body->GetSecurityAddress());
                if (platform::ShowMessageBox(
                        text, kCaption, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
                    requested = 0;
                }
            }
            agent.SetSecureEnable(1);
            agent.SetSecureAction(requested);
            agent.SetBinFileHasSecureEnable(requested);
        } else if (!requested) {
            agent.SetSecureEnable(1);
            agent.SetSecureAction(0);
            agent.SetBinFileHasSecureEnable(0);
        } else {
            agent.SetSecureEnable(body->GetSupportOfflineModifySecure() == 1 ? 1 : 0);
            agent.SetSecureAction(1);
            agent.SetBinFileHasSecureEnable(1);
        }
    }
    return 1;
}

std::array<uint8_t, CFusewrightDlg::kBodyInfoRecordSize> CFusewrightDlg::GetBodyInfoInBin(
    const C_CLString& BinFilePath) {
    Log(2, "=> CFusewrightDlg::GetBodyInfoInBin(), BinFilePath = %s", BinFilePath.c_str());
    static_assert(kBodyInfoRecordSize == ideprobe::kRecordSize);
    std::array<uint8_t, kBodyInfoRecordSize> record{};
    platform::DynLib library;
    if (!library.OpenInProgramFolder(kIdeprobeLibrary)) {
        Message(std::string("Load ") + kIdeprobeLibrary + " failed, please checked!",
                platform::MB_ICONEXCLAMATION);
        return record;
    }
    const auto query = library.Function<GetIDEInformationFunction>("GetIDEInformation");
    if (query == nullptr) {
        return record;
    }
    query(BinFilePath.c_str(), record.data());
    library.Close();
    Log(2, "<= CFusewrightDlg::GetBodyInfoInBin()");
    return record;
}

int32_t CFusewrightDlg::CheckBinFilePattern(const C_CLString& BinFilePath) {
    Log(2, "=> CFusewrightDlg::CheckBinFilePattern(), BinFilePath = %s", BinFilePath.c_str());
    int32_t result = -1;
    const C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    if (const auto image = ReadWhole(std::string(BinFilePath)); image && body != nullptr) {
        result = 0;
        for (const tagCheckPattern& pattern : body->GetCheckPatterns()) {
            if (pattern.address >= image->size() || (*image)[pattern.address] != pattern.value) {
                Message("The binary file is not Quorvane' format, please contact with us!",
                        platform::MB_ICONEXCLAMATION);
                result = -1;
                break;
            }
        }
    }
    Log(2, "<= CFusewrightDlg::CheckBinFilePattern(), i32RetVal = 0x%08x", static_cast<uint32_t>(result));
    return result;
}

int32_t CFusewrightDlg::CheckBinFileFormat(const C_CLString& BinFilePath, int NeedCheckBinTag) {
    return CheckBinFileFormat(BinFilePath, NeedCheckBinTag, BinFilePath,
                              platform::FolderOf(std::string(BinFilePath)));
}

int32_t CFusewrightDlg::CheckBinFileFormat(const C_CLString& BinFilePath, int NeedCheckBinTag,
                                           const C_CLString& ToolImagePath, const std::string& ToolFolder) {
    Log(2, "=> CFusewrightDlg::CheckBinFileFormat(), BinFilePath = %s, NeedCheckBinTag = %d",
        BinFilePath.c_str(), NeedCheckBinTag);
    struct Tag {
        uint32_t offset;
        uint8_t first, second;
        const char* text;
        const char* tool;
    };
    static constexpr Tag kTags[] = {
        {0x818, 0x03, 0x18,
         "The binary file must be converted with \"ZT200A/B/C Option Tool\" before programming into OTP!",
         "ZT200_OptionTool"},
        {0x3F0, 0x9A, 0x87,
         "The binary file must be converted with \"ZT300 Option Tool\" before programming into OTP!",
         "ZT300_OptionTool"},
    };
    int32_t result = 0;
    const auto image = ReadWhole(std::string(BinFilePath));
    if ((NeedCheckBinTag == 1 || NeedCheckBinTag == 2) && image) {
        const Tag& tag = kTags[NeedCheckBinTag - 1];
        const bool tagged = image->size() > tag.offset + 1 && (*image)[tag.offset] == tag.first &&
                            (*image)[tag.offset + 1] == tag.second;
        if (!tagged) {
            result = -1;
            Message(tag.text, platform::MB_ICONEXCLAMATION);
            // The tool's folder and program carry the tool's name; it gets the image as its one
            // argument and runs in ToolFolder, never in its own folder of the installation.
            const std::string tool = m_strProgramFolder + tag.tool + "/" + tag.tool;
            if (foundation::FileExists(tool.c_str()) != 0) {
                platform::GetLauncher().StartProgram({tool, std::string(ToolImagePath)}, ToolFolder);
            } else {
                Message("The option tool " + tool + " is missing, please check!");
            }
        }
    }
    Log(2, "<= CFusewrightDlg::CheckBinFileFormat(), i32RetVal = 0x%08X", static_cast<uint32_t>(result));
    return result;
}
