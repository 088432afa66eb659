// The writer boards of WriterInfo.cfg, each with the clock frequencies it can generate, and the
// loaded body descriptions with the list of their device names.
//
// WriterInfo.cfg: [SupportBoard] BoardNum (decimal) and Board00.. naming each board's section;
// a board section has Version, SupportClockFreqNum (decimal) and SupportClockFreq00..
// "clock,setting,text" (numbers by the common rule, the setting's low 16 bits, the text cut to 31
// characters).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "foundation/common/CLArray.h"
#include "foundation/common/CLString.h"

struct tagWriterClockFreq {
    uint32_t clock = 0;    // Hz
    uint16_t setting = 0;  // what the writer needs for that clock
    char text[32] = {};    // label, NUL-terminated
};

struct tagWriterBoardInfo {
    char Version[64] = {};
    C_CLArray<tagWriterClockFreq*> clocks;
};

class C_USBWriterInfo {
public:
    // The largest counts taken from WriterInfo.cfg; a greater count is cut to these and logged.
    static constexpr int kMaxBoards = 256;
    static constexpr int kMaxClockEntries = 256;

    C_USBWriterInfo();
    virtual ~C_USBWriterInfo();
    C_USBWriterInfo(const C_USBWriterInfo&) = delete;
    C_USBWriterInfo& operator=(const C_USBWriterInfo&) = delete;

    // Reads the folder's WriterInfo.cfg and every "*.dev" file of it, in name order; both names
    // are matched without regard to letter case. The device names accumulate over loads. 1.
    int Load(const char* folder);
    // Deletes the boards, then reads the file's boards in index order.
    void LoadWriterInfoFile(const char* path);
    // Appends one board read from its section (a missing section gives an empty board).
    void LoadBoardInfo(const char* path, const char* section);
    // Loads one body description and appends it, and its device name when it has one. The
    // result is the body's load result; the body is appended either way.
    uint32_t AddDeviceInfoFile(const char* path);
    // Replaces the bodies by the one file's; the device names are kept and the new one appended.
    // 1.
    int ReloadDeviceInfoFile(const char* path);
    // Replaces the bodies by one already read (so a caller can judge a description before it lets
    // go of the bodies held); its device name is appended as a reload appends it. The body held
    // now, or null for none.
    C_WriterDaughterBoardInfo* AdoptDeviceInfo(std::unique_ptr<C_WriterDaughterBoardInfo> body);
    // The body whose file could not be deciphered and is named after bodyName (letter case aside,
    // less ".dev"), and that no retry has read since; or null.
    C_WriterDaughterBoardInfo* FindUndecipheredBody(const char* bodyName) const;
    // Reads the file of a body that could not be deciphered once more (the cause, a full
    // temporary folder say, may have passed). Read now, the new body is appended, with its
    // device name as a load appends it, and returned; otherwise nothing changes and null is
    // returned. The bodies there stay where they are. failure, when given, receives why this
    // attempt was not deciphered.
    C_WriterDaughterBoardInfo* RetryUndecipheredBody(const C_WriterDaughterBoardInfo& unread,
                                                     engine::DecipherFailure* failure = nullptr);

    // The device names of the files read as plain text, in loading order: a file that could not
    // be deciphered was not read, and adds none.
    void GetDeviceNameList(C_CLElementArray<C_CLString>& names) const;
    int GetBoardCount() const { return m_boards.GetCount(); }
    tagWriterBoardInfo* GetBoard(int index) const;
    // The first board whose version equals the text (case-sensitive), or null.
    tagWriterBoardInfo* FindBoard(const char* version) const;
    int GetDaughterBoardCount() const { return m_bodies.GetCount(); }
    C_WriterDaughterBoardInfo* GetDaughterBoard(int index) const;

private:
    void AddDeviceName(const C_WriterDaughterBoardInfo& body);

    C_CLArray<tagWriterBoardInfo*> m_boards;
    C_CLArray<C_WriterDaughterBoardInfo*> m_bodies;
    C_CLElementArray<C_CLString> m_deviceNames;
};
