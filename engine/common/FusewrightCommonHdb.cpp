// The common object's HDB save and decode operations over its three HDB members: the plain file
// (kind 0), the writer file (kind 0x108) and the mass-production file (kind 0x109).
#include <unistd.h>

#include <string>

#include "engine/base/EngineLog.h"
#include "engine/common/FusewrightCommon.h"
#include "foundation/common/FileHelpers.h"
#include "platform/TempDir.h"

namespace {

// The extension the decode operations ask a fresh path for, and the prefix of the images
// unpacked into a file made on the spot.
constexpr char kImageExtension[] = "wmp";
constexpr char kImagePrefix[] = "wmp";

// One operation's use of an HDB member: it starts from a fresh header and empty lists, and is left
// pointing at no bin file, so no later load can write into a file this operation handed out.
class MemberUse {
public:
    // Building this resets the member and destroying it detaches the bin file, so it has to be the
    // first step of an operation: a header field or path set earlier would be wiped. Two uses of
    // one member must not nest, because the inner one would clear the state the outer one is
    // working with.
    explicit MemberUse(C_QVHeaderBinFile& file) : file_(file) {
        file_.GetHeader() = C_QVBinaryHeader();
        file_.GetMaskOptionArray().RemoveAll();
        file_.GetLibraryInfoArray().RemoveAll();
        file_.GetUserROMRangeArray().RemoveAll();
        // The HDB members outlive a single call, so a checksum range set by an earlier use would
        // otherwise still apply here.
        file_.SetChecksumRange(0, C_QVHeaderBinFile::kWholeFile);
        file_.SetBinFilePath(nullptr);
    }
    // Runs on each way out, after the operation's own load or save. After a save this detaches the
    // caller's input image, which a later load could otherwise overwrite.
    ~MemberUse() { file_.SetBinFilePath(nullptr); }
    MemberUse(const MemberUse&) = delete;
    MemberUse& operator=(const MemberUse&) = delete;

private:
    C_QVHeaderBinFile& file_;
};

// A temporary image file that is removed when it goes out of scope unless it was handed out.
class TempImage {
public:
    // Takes over a path whether or not a file exists there yet. An empty path means there is no
    // temporary file, so callers test Empty() before they load.
    explicit TempImage(std::string path) : path_(std::move(path)) {}
    // A new empty file made with O_EXCL in the private folder; no path when it cannot be made.
    static TempImage Create() {
        std::string path;
        const int fd = platform::CreateTempFile(kImagePrefix, path);
        if (fd < 0) {
            return TempImage(std::string());
        }
        // Just the name is needed from here on, since the HDB member is given a path and not a
        // descriptor. The empty file stays behind and keeps the name taken.
        close(fd);
        return TempImage(path);
    }
    ~TempImage() {
        if (!path_.empty()) {
            // The path may come from GetTemplateFilePath, which creates no file. If the load never
            // wrote one, unlink fails and its result is ignored.
            unlink(path_.c_str());
        }
    }
    // A moved-from string may still hold its old text, so it is cleared explicitly; otherwise both
    // destructors would unlink the same path and the new owner would lose its file.
    TempImage(TempImage&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TempImage(const TempImage&) = delete;
    TempImage& operator=(const TempImage&) = delete;

    const std::string& Path() const { return path_; }
    bool Empty() const { return path_.empty(); }
    // The caller owns the file from now on.
    C_CLString Release() {
        // The path is copied out before the member is cleared. With path_ empty, the destructor
        // has nothing to unlink, and Empty() is true from here on.
        C_CLString path(path_);
        path_.clear();
        return path;
    }

private:
    std::string path_;
};

// Output pointers are optional: a null one means the caller does not want that value, and the
// operation goes on without it.
void Set(uint32_t* out, uint32_t value) {
    if (out != nullptr) {
        *out = value;
    }
}

void ClearRecord(tagWriterInfoRecord* record) {
    if (record != nullptr) {
        *record = tagWriterInfoRecord();
    }
}

void SetText(C_CLString* out, const C_CLString& value) {
    if (out != nullptr) {
        *out = value;
    }
}

// What every save sets before the kind-specific fields: the body name, the reserved word, the
// zipped header and the image to pack.
void PrepareSave(C_QVHeaderBinFile& file, const C_CLString& bodyName, const C_CLString& inputPath) {
    // These setters write into the header that MemberUse has just replaced, so PrepareSave has to
    // come after it and before Save. Kind and version are left to the caller.
    file.GetHeader().SetBodyName(bodyName.c_str());
    file.GetHeader().SetReserved48(0);
    file.GetHeader().SetEncryptFlag(1);
    file.SetBinFilePath(inputPath.c_str());
}

}  // namespace

// ---- Saving ----

int CFusewrightCommon::SaveToHDBFile(const C_CLString& HDBFilePath, const C_CLString& InputFilePath,
                                     const C_CLString& BodyName) {
    engine::Log("=> CFusewrightCommon::SaveToHDBFile(), HDBFilePath = %s, InputFilePath = %s, BodyName = %s",
                HDBFilePath.c_str(), InputFilePath.c_str(), BodyName.c_str());
    const MemberUse use(m_PlainHDBFile);
    // No kind or version is set after this, so the plain file keeps those of a fresh header.
    PrepareSave(m_PlainHDBFile, BodyName, InputFilePath);
    const int result = m_PlainHDBFile.Save(HDBFilePath.c_str(), 1);
    engine::Log("<= CFusewrightCommon::SaveToHDBFile(), result = %d", result);
    return result;
}

// Saves a writer file. The record is not part of what MemberUse resets, so it is set in full on
// each save.
int CFusewrightCommon::SaveToFusewrightHDBFile(const C_CLString& HDBFilePath, const C_CLString& InputFilePath,
                                               const C_CLString& BodyName, uint32_t HDBVersion,
                                               const tagWriterInfoRecord& WriterInfo) {
    engine::Log(
        "=> CFusewrightCommon::SaveToFusewrightHDBFile(), HDBFilePath = %s, InputFilePath = %s, BodyName = %s, "
        "HDBVersion = 0x%08X",
        HDBFilePath.c_str(), InputFilePath.c_str(), BodyName.c_str(), HDBVersion);
    const MemberUse use(m_FusewrightHDBFile);
    PrepareSave(m_FusewrightHDBFile, BodyName, InputFilePath);
    m_FusewrightHDBFile.GetHeader().SetHDBType(C_QVBinaryHeader::kTypeWriterConfiguration);
    m_FusewrightHDBFile.GetHeader().SetHDBVersion(HDBVersion);
    // The caller's record is const, so the marker goes into a copy. It is written whatever
    // byMarker the caller passed, because the decode operations accept a record as writer
    // information by this marker alone.
    tagWriterInfoRecord record = WriterInfo;
    record.byMarker = tagWriterInfoRecord::kMarker;
    m_FusewrightHDBFile.SetWriterInfoRecord(record);
    const int result = m_FusewrightHDBFile.Save(HDBFilePath.c_str(), 1);
    engine::Log("<= CFusewrightCommon::SaveToFusewrightHDBFile(), result = %d", result);
    return result;
}

int CFusewrightCommon::SaveToFusewrightHDBFile(const C_CLString& HDBFilePath, const C_CLString& InputFilePath,
                                               const C_CLString& BodyName, uint32_t HDBVersion) {
    // The default record still receives the marker in the full overload, so leaving out the writer
    // information does not make this an unmarked file.
    return SaveToFusewrightHDBFile(HDBFilePath, InputFilePath, BodyName, HDBVersion, tagWriterInfoRecord());
}

int CFusewrightCommon::SaveToMassProductionHDBFile(const C_CLString& HDBFilePath,
                                                   const C_CLString& TSKFilePath,
                                                   const C_CLString& CodFilePath,
                                                   const C_CLString& FileName) {
    engine::Log(
        "=> CFusewrightCommon::SaveToMassProductionHDBFile(), HDBFilePath = %s, TSKFilePath = %s, CodFilePath = "
        "%s, FileName = %s",
        HDBFilePath.c_str(), TSKFilePath.c_str(), CodFilePath.c_str(), FileName.c_str());
    const MemberUse use(m_MassProductionHDBFile);
    // MemberUse resets the header and lists but not this member's values, so a Cod file from an
    // earlier operation could otherwise end up in this one.
    m_MassProductionHDBFile.ClearValues();
    // FileName travels as the header's body name; GetMassProductionHDBFile reads it back from
    // there.
    PrepareSave(m_MassProductionHDBFile, FileName, TSKFilePath);
    m_MassProductionHDBFile.GetHeader().SetHDBType(C_QVBinaryHeader::kTypeMassProduction);
    m_MassProductionHDBFile.GetHeader().SetHDBVersion(0);
    // A Cod file that cannot be read gives a block without one.
    m_MassProductionHDBFile.SetCodFile(CodFilePath.c_str());
    const int result = m_MassProductionHDBFile.Save(HDBFilePath.c_str(), 1);
    engine::Log("<= CFusewrightCommon::SaveToMassProductionHDBFile(), result = %d", result);
    return result;
}

// ---- Decoding ----

int CFusewrightCommon::GetHDBDecodeInfo(const C_CLString& HDBFilePath, uint32_t* IsHDBFile, uint32_t* HDBType,
                                        uint32_t* HDBVersion) {
    engine::Log("=> CFusewrightCommon::GetHDBDecodeInfo(), HDBFilePath = %s", HDBFilePath.c_str());
    // The outputs are zeroed before anything can fail, so a caller never reads leftovers from its
    // own variables when the load does not succeed.
    Set(IsHDBFile, 0);
    Set(HDBType, 0);
    Set(HDBVersion, 0);
    const MemberUse use(m_PlainHDBFile);
    // The image is unpacked only to check its checksums, into a scratch file of its own.
    const TempImage scratch = TempImage::Create();
    m_PlainHDBFile.SetBinFilePath(scratch.Path().c_str());
    // The Empty() test comes first so that Load does not run with an empty bin path. Failing to
    // make the scratch file therefore reports the same as a file that is no HDB: IsHDBFile 0.
    const bool loaded = !scratch.Empty() && m_PlainHDBFile.Load(HDBFilePath.c_str(), 1) != 0;
    if (loaded) {
        Set(IsHDBFile, 1);
        Set(HDBType, m_PlainHDBFile.GetHeader().GetHDBType());
        Set(HDBVersion, m_PlainHDBFile.GetHeader().GetHDBVersion());
    }
    engine::Log("<= CFusewrightCommon::GetHDBDecodeInfo(), IsHDBFile = %d", loaded ? 1 : 0);
    // The result is 1 even when nothing was decoded; the answer is in IsHDBFile.
    return 1;
}

// Tries the writer member first and falls back to the plain one when that load fails. A file that
// loads without the marker gives IsHDBFile 1 while the record, kind and version stay cleared, and
// there is no fallback for it.
int CFusewrightCommon::GetFusewrightHDBDecodeInfo(const C_CLString& HDBFilePath, uint32_t* IsHDBFile,
                                                  tagWriterInfoRecord* WriterInfo,
                                                  uint32_t* nIsFusewrightHDBFile, uint32_t* HDBType,
                                                  uint32_t* HDBVersion) {
    engine::Log("=> CFusewrightCommon::GetFusewrightHDBDecodeInfo(), HDBFilePath = %s", HDBFilePath.c_str());
    Set(IsHDBFile, 0);
    ClearRecord(WriterInfo);
    Set(nIsFusewrightHDBFile, 0);
    Set(HDBType, 0);
    Set(HDBVersion, 0);
    bool isWriterFile = false;
    bool loaded = false;
    {
        const MemberUse use(m_FusewrightHDBFile);
        // MemberUse leaves the record alone, so it is cleared here; otherwise the marker of a
        // previously loaded file could be taken for this one's.
        m_FusewrightHDBFile.SetWriterInfoRecord(tagWriterInfoRecord());
        // No image is wanted here: MemberUse has left the bin path null, and the second argument
        // is 0 where the loads that unpack an image pass 1.
        loaded = m_FusewrightHDBFile.Load(HDBFilePath.c_str(), 0) != 0;
        if (loaded) {
            Set(IsHDBFile, 1);
            tagWriterInfoRecord record;
            m_FusewrightHDBFile.GetWriterInfoRecord(&record);
            isWriterFile = record.byMarker == tagWriterInfoRecord::kMarker;
            if (isWriterFile) {
                if (WriterInfo != nullptr) {
                    *WriterInfo = record;
                }
                Set(nIsFusewrightHDBFile, 1);
                Set(HDBType, m_FusewrightHDBFile.GetHeader().GetHDBType());
                Set(HDBVersion, m_FusewrightHDBFile.GetHeader().GetHDBVersion());
            }
        }
    }
    if (!loaded) {
        // This call clears and fills the three outputs it is given. The writer record and
        // nIsFusewrightHDBFile keep the cleared values from above.
        GetHDBDecodeInfo(HDBFilePath, IsHDBFile, HDBType, HDBVersion);
    }
    engine::Log("<= CFusewrightCommon::GetFusewrightHDBDecodeInfo(), nIsFusewrightHDBFile = %d",
                isWriterFile ? 1 : 0);
    return 1;
}

// There are three outcomes. A decoded container gives a new temporary file that the caller owns,
// with IsHDBFile 1; a file that is no container gives back the input path, with IsHDBFile 0; a
// damaged container gives an empty string, with IsHDBFile 0. A caller must check IsHDBFile before
// deleting the result, or it may delete its own input.
C_CLString CFusewrightCommon::GetHDBDecodeFile(const C_CLString& HDBFilePath, uint32_t* IsHDBFile,
                                               uint32_t* HDBType, uint32_t* HDBVersion) {
    engine::Log("=> CFusewrightCommon::GetHDBDecodeFile(), HDBFilePath = %s", HDBFilePath.c_str());
    Set(IsHDBFile, 0);
    Set(HDBType, 0);
    Set(HDBVersion, 0);
    const MemberUse use(m_PlainHDBFile);
    C_CLString result = HDBFilePath;
    // A file that is no HDB container is the image itself: nothing to decode, no temporary file.
    if (C_QVHeaderBinFile::IsContainer(HDBFilePath.c_str())) {
        TempImage image = TempImage::Create();
        m_PlainHDBFile.SetBinFilePath(image.Path().c_str());
        if (!image.Empty() && m_PlainHDBFile.Load(HDBFilePath.c_str(), 1) != 0) {
            Set(IsHDBFile, 1);
            Set(HDBType, m_PlainHDBFile.GetHeader().GetHDBType());
            Set(HDBVersion, m_PlainHDBFile.GetHeader().GetHDBVersion());
            // Until this point the image is removed on leaving the block, so a failed load leaves
            // no partly unpacked file behind.
            result = image.Release();
        } else {
            // A damaged HDB file: its container bytes are no image to program.
            engine::Log("**** FAIL: %s is an HDB file that does not decode. ****", HDBFilePath.c_str());
            result.Empty();
        }
    }
    engine::Log("<= CFusewrightCommon::GetHDBDecodeFile(), result = %s", result.c_str());
    return result;
}

C_CLString CFusewrightCommon::GetHDBDecodeFile(const C_CLString& HDBFilePath, uint32_t* IsHDBFile) {
    uint32_t type = 0;
    uint32_t version = 0;
    return GetHDBDecodeFile(HDBFilePath, IsHDBFile, &type, &version);
}

int CFusewrightCommon::GetFusewrightHDBDecodeFile(const C_CLString& HDBFilePath, C_CLString* OutputFilePath,
                                                  uint32_t* IsHDBFile, tagWriterInfoRecord* WriterInfo,
                                                  uint32_t* nIsFusewrightHDBFile, uint32_t* HDBType,
                                                  uint32_t* HDBVersion) {
    engine::Log("=> CFusewrightCommon::GetFusewrightHDBDecodeFile(), HDBFilePath = %s", HDBFilePath.c_str());
    SetText(OutputFilePath, C_CLString());
    Set(IsHDBFile, 0);
    ClearRecord(WriterInfo);
    Set(nIsFusewrightHDBFile, 0);
    Set(HDBType, 0);
    Set(HDBVersion, 0);
    C_CLString output;
    bool loaded = false;
    {
        const MemberUse use(m_FusewrightHDBFile);
        // A marker left from an earlier file must not decide how this one is reported.
        m_FusewrightHDBFile.SetWriterInfoRecord(tagWriterInfoRecord());
        // Removed again unless the writer load fills it: a failed load may have unpacked the image.
        TempImage image(GetTemplateFilePath(C_CLString(kImageExtension)));
        m_FusewrightHDBFile.SetBinFilePath(image.Path().c_str());
        loaded = !image.Empty() && m_FusewrightHDBFile.Load(HDBFilePath.c_str(), 1) != 0;
        if (loaded) {
            Set(IsHDBFile, 1);
            // Ownership passes on before the marker is checked, because the image is handed out
            // either way.
            output = image.Release();
            tagWriterInfoRecord record;
            m_FusewrightHDBFile.GetWriterInfoRecord(&record);
            // A record without the marker still hands out the image, but no record, kind or version.
            if (record.byMarker == tagWriterInfoRecord::kMarker) {
                if (WriterInfo != nullptr) {
                    *WriterInfo = record;
                }
                Set(nIsFusewrightHDBFile, 1);
                Set(HDBType, m_FusewrightHDBFile.GetHeader().GetHDBType());
                Set(HDBVersion, m_FusewrightHDBFile.GetHeader().GetHDBVersion());
            }
        }
    }
    if (!loaded) {
        // Reached when the writer load failed or no fresh path was found; the block above has
        // already removed its image. For a file that is no container, output becomes the input
        // path and IsHDBFile stays 0.
        output = GetHDBDecodeFile(HDBFilePath, IsHDBFile, HDBType, HDBVersion);
    }
    SetText(OutputFilePath, output);
    // The values are read back through the pointers so that the log also shows what the fallback
    // stored; a null pointer is logged as 0.
    engine::Log(
        "<= CFusewrightCommon::GetFusewrightHDBDecodeFile(), OutputFilePath = %s, IsHDBFile = %u, "
        "nIsFusewrightHDBFile = %u, HDBVersion = 0x%08X",
        output.c_str(), IsHDBFile != nullptr ? *IsHDBFile : 0,
        nIsFusewrightHDBFile != nullptr ? *nIsFusewrightHDBFile : 0, HDBVersion != nullptr ? *HDBVersion : 0);
    return 1;
}

int CFusewrightCommon::GetFusewrightHDBDecodeFile(const C_CLString& HDBFilePath, C_CLString* OutputFilePath,
                                                  uint32_t* IsHDBFile, tagWriterInfoRecord* WriterInfo,
                                                  uint32_t* nIsFusewrightHDBFile) {
    uint32_t type = 0;
    uint32_t version = 0;
    return GetFusewrightHDBDecodeFile(HDBFilePath, OutputFilePath, IsHDBFile, WriterInfo,
                                      nIsFusewrightHDBFile, &type, &version);
}

// The outputs are filled together or not at all: they start empty and are set after the last check
// has passed. Unlike the other decode operations, this one returns 0 on failure and has no plain
// fallback.
int CFusewrightCommon::GetMassProductionHDBFile(const C_CLString& HDBFilePath, C_CLString* OutputTSKFilePath,
                                                C_CLString* OutputCodFilePath, C_CLString* OutputFileName) {
    engine::Log("=> CFusewrightCommon::GetMassProductionHDBFile(), HDBFilePath = %s", HDBFilePath.c_str());
    SetText(OutputTSKFilePath, C_CLString());
    SetText(OutputCodFilePath, C_CLString());
    SetText(OutputFileName, C_CLString());
    int result = 0;
    const MemberUse use(m_MassProductionHDBFile);
    m_MassProductionHDBFile.ClearValues();
    if (foundation::FileExists(HDBFilePath.c_str()) != 0) {
        TempImage image(GetTemplateFilePath(C_CLString(kImageExtension)));
        m_MassProductionHDBFile.SetBinFilePath(image.Path().c_str());
        // The kind is tested after the load because the header is fresh until then. A container of
        // another kind may load, but its unpacked image is removed again when the block ends.
        if (!image.Empty() && m_MassProductionHDBFile.Load(HDBFilePath.c_str(), 1) != 0 &&
            m_MassProductionHDBFile.GetHeader().GetHDBType() == C_QVBinaryHeader::kTypeMassProduction) {
            // A file that carries a Cod file must give it back: a damaged one fails the whole decode.
            const bool hasCod = m_MassProductionHDBFile.GetValue(0) != 0;
            const C_CLString cod = hasCod ? m_MassProductionHDBFile.GetCodFile() : C_CLString();
            // With GetValue(0) at 1 and an empty GetCodFile(), the test fails, result stays 0 and
            // the image is removed. With GetValue(0) at 0, cod is empty by choice and the decode
            // succeeds without a Cod path.
            if (!hasCod || !cod.empty()) {
                SetText(OutputTSKFilePath, image.Release());
                SetText(OutputCodFilePath, cod);
                SetText(OutputFileName, m_MassProductionHDBFile.GetHeader().GetBodyName());
                result = 1;
            }
        }
    }
    engine::Log("<= CFusewrightCommon::GetMassProductionHDBFile(), result = %d", result);
    return result;
}
