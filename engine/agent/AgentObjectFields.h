// The plain fields of the agent object, each declared once:
//
//   X(type, name, initial value, reset, access, parameter, log)
//
// gives the field m_<name> with its initial value and, by access,
//   SetGet  a setter Set<name>(parameter) that stores the value and returns 1, and a getter
//           Get<name>() that returns a copy;
//   Get     only the getter (the setter carries a rule and is written by hand);
//   Set     only the setter (the getter carries a rule);
//   None    neither (the field is used by the rule-carrying operations only).
// reset names the operation that gives the field its initial value again: Normal for
// OnInitNormalParameters, Setup for OnInitParameters, Keep for neither (construction only).
// log says whether the setter writes its entry and exit lines (Logged) or not (Quiet).
//
// Flags are 32-bit booleans, numbers unsigned 32-bit unless the type says otherwise.
#pragma once

#include <cstdint>

#include "foundation/common/CLString.h"

namespace engine {
// Starting text of FusewrightMPTitleName in the table below, and the text that OnInitParameters
// restores, since that row is marked Setup. As an inline constexpr character array it can sit in a
// header included by many sources, has one definition, and is ready before any constructor runs,
// so an object built during static initialization can use it. The table names it with its
// namespace because a macro body is looked up where it is expanded, which may be outside engine.
inline constexpr char kDefaultMassProductionTitle[] = "Fusewright for Mass Production";
}  // namespace engine

// The caller passes a seven-parameter macro as X, and it is expanded once per row. Rows have no
// separators, so X must supply its own semicolons or commas. For example, the SHCLKIndex row
// describes an int32_t m_SHCLKIndex that starts at 3, returns to 3 in OnInitParameters and has
// only a getter. ExtBridgeTimeout is 64-bit, so its 0xFFFFFFFF stays 4294967295 instead of
// becoming -1. Each line but the last needs its backslash, and notes between rows must be block
// comments, because a line comment would swallow the joined lines after it. An initial value must
// not contain a bare comma.
#define FW_AGENT_VALUES(X)                                                                     \
    /* state of the program and of the loaded set-up */                                        \
    X(int32_t, LoadFromConfigFileStatus, 0, Setup, SetGet, bIsFromConfigFIle, Logged)          \
    X(int32_t, DisableAllControlsStatus, 0, Setup, SetGet, DisableAllControls, Logged)         \
    X(int32_t, DebugModeEnable, 0, Normal, SetGet, Enable, Logged)                             \
    X(int32_t, OnlineModeEnable, 0, Normal, Get, bEnable, Logged)                              \
    X(int32_t, BodyUnauthorizedStatus, 0, Normal, SetGet, bIsUnauthorized, Logged)             \
    X(int32_t, UsingFirmwareUnauthorizedStatus, 0, Normal, SetGet, bIsUnauthorized, Logged)    \
    X(int32_t, IsHDBFile, 0, Setup, SetGet, bIsHDBFile, Logged)                                \
    X(int32_t, DownloadProcessFlag, 0, Setup, SetGet, bIsDoingDownliad, Logged)                \
    X(uint32_t, ConfigurationType, 0, Normal, SetGet, dwConfigurationType, Logged)             \
    X(uint32_t, SpecialOptionFlag, 0, Normal, Get, dwFlagValue, Logged)                        \
    X(uint32_t, SpecialOptionFlag2, 0, Normal, None, dwFlagValue, Logged)                      \
    X(int32_t, DebugSaveFileStatus, 0, Normal, SetGet, Enable, Logged)                         \
    X(uint16_t, DFUFirmwareVersion, 0, Normal, SetGet, wDFUVersion, Logged)                    \
    X(uint32_t, LanguageID, 1033, Normal, SetGet, LanguageTableID, Logged)                     \
    X(uint32_t, UserAreaSectorOffset, 0, Normal, Get, dwOffset, Logged)                        \
    /* body and program file */                                                                \
    X(C_CLString, BodyName, "", Keep, Get, BodyName, Logged)                                   \
    X(C_CLString, FilePath, "", Setup, Get, FilePath, Logged)                                  \
    X(C_CLString, TempFilePath, "", Setup, Get, TempFilePath, Logged)                          \
    X(C_CLString, StartAddressText, "", Setup, None, text, Logged)                             \
    X(C_CLString, EndAddressText, "", Setup, None, text, Logged)                               \
    X(uint32_t, BinFileSize, 0, Setup, Get, dwSize, Logged)                                    \
    X(uint32_t, TempFileSize, 0, Setup, None, dwSize, Logged)                                  \
    X(uint32_t, StartAddress, 0, Setup, Get, dwStartAddress, Logged)                           \
    X(uint32_t, EndAddress, 0, Setup, None, dwEndAddress, Logged)                              \
    X(uint32_t, BinFileCheckSum, 0, Setup, SetGet, dwBinFileCheckSum, Logged)                  \
    X(uint32_t, TempBinFileCheckSum, 0, Setup, SetGet, dwTempBinFileCheckSum, Logged)          \
    /* operations chosen ("Action") and allowed by the body ("Enable") */                      \
    X(int32_t, EraseAction, 0, Normal, SetGet, bEraseAction, Logged)                           \
    X(int32_t, EraseEnable, 0, Normal, SetGet, bEraseEnable, Logged)                           \
    X(int32_t, BlankCheckAction, 0, Normal, SetGet, bBlankCheckAction, Logged)                 \
    X(int32_t, BlankCheckEnable, 0, Normal, SetGet, bBlankCheckEnable, Logged)                 \
    X(int32_t, VerifyAction, 0, Normal, SetGet, bVerifyAction, Logged)                         \
    X(int32_t, VerifyEnable, 0, Normal, SetGet, bVerifyEnable, Logged)                         \
    X(int32_t, ProgramAction, 0, Normal, SetGet, bProgramAction, Logged)                       \
    X(int32_t, ProgramEnable, 0, Normal, SetGet, bProgramEnable, Logged)                       \
    X(int32_t, SecureAction, 0, Normal, SetGet, bSecureAction, Logged)                         \
    X(int32_t, SecureEnable, 0, Normal, SetGet, bSecureEnable, Logged)                         \
    X(int32_t, BinFileHasSecureEnable, 0, Normal, SetGet, bHasSecureEnable, Logged)            \
    X(int32_t, UploadAction, 0, Normal, SetGet, bUploadAction, Logged)                         \
    X(int32_t, ExtBridgeAction, 0, Normal, SetGet, bExtBridgeAction, Logged)                   \
    X(int32_t, ExtBridgeEnable, 0, Normal, SetGet, bExtBridgeEnable, Logged)                   \
    X(int64_t, ExtBridgeTimeout, 0xFFFFFFFF, Normal, Get, i64ExtBridgeTimeout, Logged)         \
    X(int32_t, ExtBridgeCheckBusyAction, 1, Normal, SetGet, bExtBridgeCheckBusyAction, Logged) \
    /* per-chip extras */                                                                      \
    X(int32_t, OTPLEDAction, 0, Normal, Get, bOTPLEDAction, Logged)                            \
    X(uint32_t, OTPLEDNumber, 0, Setup, Get, dwNumber, Logged)                                 \
    X(int32_t, ProgramTimeLimitAction, 0, Setup, Get, bProgramTimeLimitAction, Logged)         \
    X(uint32_t, ProgramLimitTimeSize, 0x100000, Setup, Get, dwProgramLimitTimeSize, Logged)    \
    X(int32_t, ADTrimAction, 0, Setup, Get, bADTrimAction, Logged)                             \
    X(C_CLString, VDDVoltage, "", Setup, Get, strVDDVoltage, Logged)                           \
    X(int32_t, RefVoltageIndex, 0, Setup, Get, i32RefVoltageIndex, Logged)                     \
    X(C_CLString, TargetVoltage, "", Setup, Get, strTargetVoltage, Logged)                     \
    X(int32_t, InternalCLKIndex, 0, Setup, Get, i32InternalCLKIndex, Logged)                   \
    X(int32_t, SHCLKIndex, 3, Setup, Get, i32SHCLKIndex, Logged)                               \
    X(int32_t, ADCLKIndex, 3, Setup, Get, i32ADCLKIndex, Logged)                               \
    X(C_CLString, Threshold, "", Setup, Get, strThreshold, Logged)                             \
    X(C_CLString, ADValue, "", Setup, Get, strADValue, Logged)                                 \
    X(int32_t, VDDIdealValue, 0, Keep, Get, i32VDDIdealValue, Logged)                          \
    X(int32_t, SerialNumberAction, 0, Setup, Get, bSerialNumberAction, Logged)                 \
    X(int32_t, SerialNumberModified, 0, Setup, None, bIsModified, Logged)                      \
    X(int32_t, SerialNumberLength, 0, Setup, Get, i32Length, Logged)                           \
    X(int32_t, SerialNumberType, 0, Setup, Get, i32SerialType, Logged)                         \
    X(uint32_t, SerialNumberStartAddress, 0, Setup, Get, dwStartAddress, Logged)               \
    X(int32_t, SerialNumberActualSize, 0, Setup, Get, i32ActualSize, Logged)                   \
    X(uint32_t, SerialNumberCSVVersion, 0, Setup, Get, dwCSVVersion, Logged)                   \
    X(uint16_t, VDDTargetBoardChargeTime, 20, Setup, SetGet, wChargeTime, Logged)              \
    X(int32_t, TextShowAction, 0, Setup, Get, bTextShowAction, Logged)                         \
    X(C_CLString, TextShow, "", Setup, Get, strTextShow, Logged)                               \
    X(int32_t, OSCTrimAction, 0, Setup, Get, bOSCTrimAction, Logged)                           \
    X(uint32_t, OSCTrimFrequency, 0, Setup, Get, dwOSCTrimFrequency, Logged)                   \
    X(C_CLString, OSCTrimPercentPositive, "", Setup, Get, strOSCTrimPercentPositive, Logged)   \
    X(C_CLString, OSCTrimPercentNegative, "", Setup, Get, strOSCTrimPercentNegative, Logged)   \
    X(int32_t, LowVDDVerifyStatus, 0, Setup, SetGet, bEnable, Logged)                          \
    /* identity texts and the mass-production package */                                       \
    X(C_CLString, TopSideMark, "", Setup, Set, TopSideMarkString, Logged)                      \
    X(C_CLString, PasswordForMassProduction, "", Keep, Get, PasswordForMassProduction, Logged) \
    X(C_CLString, DeviceWriterID, "", Setup, Get, DeviceWriterID, Logged)                      \
    X(C_CLString, OldWriterID, "", Setup, Get, OldWriterID, Logged)                            \
    X(C_CLString, NewWriterID, "", Setup, Get, NewWriterID, Logged)                            \
    X(C_CLString, FusewrightMPTitleName, engine::kDefaultMassProductionTitle, Setup, Set,      \
      FusewrightMPTitleName, Logged)                                                           \
    X(C_CLString, FusewrightMPLogoFilePath, "", Setup, SetGet, LogoFilePath, Logged)           \
    X(C_CLString, FusewrightMPLogoFileName, "", Setup, Set, LogoFileName, Logged)

// The reference-file paths of the program's INI file and the read-back dialog, stored exactly as
// given (only the boot-header setter does more).
#define FW_AGENT_PATHS(X)                                                             \
    X(C_CLString, AppHeaderFilePath, "", Keep, SetGet, FilePath, Logged)              \
    X(C_CLString, StandardFirmwareFilePath, "", Keep, SetGet, FilePath, Logged)       \
    X(C_CLString, DFURootFirmwareFilePath, "", Keep, SetGet, FilePath, Logged)        \
    X(C_CLString, ISPBinFilePath, "", Keep, SetGet, FilePath, Logged)                 \
    X(C_CLString, BootHeaderFilePath, "", Keep, Get, FilePath, Logged)                \
    X(C_CLString, BootLoaderFilePath, "", Keep, SetGet, FilePath, Logged)             \
    X(C_CLString, SerialNumberTemplateFilePath, "", Keep, SetGet, FilePath, Logged)   \
    X(C_CLString, MultiBin0FilePath, "", Keep, SetGet, FilePath, Logged)              \
    X(C_CLString, MultiBin1FilePath, "", Keep, SetGet, FilePath, Logged)              \
    X(C_CLString, MultiBin2FilePath, "", Keep, SetGet, FilePath, Logged)              \
    X(C_CLString, MultiBin3FilePath, "", Keep, SetGet, FilePath, Logged)              \
    X(C_CLString, MultiBin4FilePath, "", Keep, SetGet, FilePath, Logged)              \
    X(C_CLString, MultiBin5FilePath, "", Keep, SetGet, FilePath, Logged)              \
    X(C_CLString, MultiBin6FilePath, "", Keep, SetGet, FilePath, Logged)              \
    X(C_CLString, MultiBin7FilePath, "", Keep, SetGet, FilePath, Logged)              \
    X(C_CLString, MultiBin8FilePath, "", Keep, SetGet, FilePath, Logged)              \
    X(C_CLString, ConfigurationData0FilePath, "", Keep, SetGet, FilePath, Logged)     \
    X(C_CLString, ConfigurationData1FilePath, "", Keep, SetGet, FilePath, Logged)     \
    X(C_CLString, ConfigurationData2FilePath, "", Keep, SetGet, FilePath, Logged)     \
    X(C_CLString, ConfigurationData3FilePath, "", Keep, SetGet, FilePath, Logged)     \
    X(C_CLString, ConfigurationData4FilePath, "", Keep, SetGet, FilePath, Logged)     \
    X(C_CLString, BlockInformationFilePath, "", Setup, SetGet, FilePath, Logged)      \
    X(C_CLString, SupportBodyListFilePath, "", Keep, SetGet, FilePath, Logged)        \
    X(C_CLString, VersionListFilePath, "", Keep, SetGet, FilePath, Logged)            \
    X(C_CLString, UploadFilePath, "", Setup, SetGet, UploadFilePath, Logged)          \
    X(C_CLString, CompareFilePath, "", Setup, SetGet, CompareFilePath, Logged)        \
    X(C_CLString, UserGuideENFilePath, "", Keep, SetGet, FilePath, Quiet)             \
    X(C_CLString, UserGuideTCFilePath, "", Keep, SetGet, FilePath, Quiet)             \
    X(C_CLString, UserGuideSCFilePath, "", Keep, SetGet, FilePath, Quiet)             \
    X(C_CLString, FusewrightMPUserGuideENFilePath, "", Keep, SetGet, FilePath, Quiet) \
    X(C_CLString, FusewrightMPUserGuideTCFilePath, "", Keep, SetGet, FilePath, Quiet) \
    X(C_CLString, FusewrightMPUserGuideSCFilePath, "", Keep, SetGet, FilePath, Quiet) \
    X(C_CLString, TroubleshootingGuideENFilePath, "", Keep, SetGet, FilePath, Quiet)  \
    X(C_CLString, TroubleshootingGuideTCFilePath, "", Keep, SetGet, FilePath, Quiet)  \
    X(C_CLString, TroubleshootingGuideSCFilePath, "", Keep, SetGet, FilePath, Quiet)  \
    X(C_CLString, NoticeForAutoLoaderENFilePath, "", Keep, SetGet, FilePath, Quiet)   \
    X(C_CLString, NoticeForAutoLoaderTCFilePath, "", Keep, SetGet, FilePath, Quiet)   \
    X(C_CLString, NoticeForAutoLoaderSCFilePath, "", Keep, SetGet, FilePath, Quiet)   \
    X(C_CLString, WriterCheckListFilePath, "", Keep, SetGet, FilePath, Quiet)         \
    X(C_CLString, HintPicFilePath, "", Keep, SetGet, FilePath, Quiet)                 \
    X(C_CLString, HintPicDefaultFileName, "", Keep, SetGet, FilePath, Quiet)

// The name lists, each a TextList m_<name> with a setter Set<name>(list) that replaces it with a
// copy (logging the count) and a getter Get<name>(out) that replaces out with a copy; all four
// are emptied by OnInitNormalParameters.
#define FW_AGENT_LISTS(X)             \
    X(SpecialVersionListFilePath)     \
    X(DeviceInfoList)                 \
    X(SpecialSupportBodyFileFilePath) \
    X(SupportBodyList)
