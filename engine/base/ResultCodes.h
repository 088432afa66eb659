// Result codes of the writer engine: unsigned 32-bit process codes, 0 for success.
#pragma once

#include <cstdint>

namespace engine {

inline constexpr uint32_t kProcessOk = 0;

// Reference data.
inline constexpr uint32_t kProcessBodyFileLoadFailed = 0xA000000C;  // "Fail to load body configuration file."

}  // namespace engine

// Writer results of the action engine and the writer agent: signed 32-bit, like the results of
// the writer command layer they are mixed with (texts through C_USBWriterAgent::GetErrorString).
namespace engine {

inline constexpr int32_t kActionOk = 0;
inline constexpr int32_t kActionUserBreak = 86;   // the progress callback asked to stop
inline constexpr int32_t kActionNoBuffer = -101;  // no such buffer, or a range outside it
inline constexpr int32_t kActionBlankCheckFailed = 81;
inline constexpr int32_t kActionVerifyFailed = 83;
inline constexpr int32_t kActionFileNotOpen = 259;  // also the missing buffer of some writer actions
inline constexpr int32_t kActionFileReadFailed = 260;
inline constexpr int32_t kActionFileWriteFailed = 261;
inline constexpr int32_t kActionFileSeekFailed = 262;
inline constexpr int32_t kActionAllChipsFailed = -1;  // a software check found every chip failed
inline constexpr int32_t kActionNotImplemented = 24;  // "Function is not implemented."
inline constexpr int32_t kAgentBadArgument = -1;      // the writer agent refused an argument
inline constexpr int32_t kAgentInvalidParameter = 6;  // "Invalid parameter.": a range outside a block

// The gang actions and the writer agent's OTP operations.
inline constexpr int32_t kAgentNoChipSelected = 6;     // "Invalid parameter.": no chip 0-7 in the mask
inline constexpr int32_t kAgentNotInitialized = 258;   // "Not initialize.": no body, or no writer
inline constexpr int32_t kAgentStatusUnreadable = 80;  // the status block could not be read
inline constexpr int32_t kAgentBoardIdMismatch = 84;   // "OTP board ID fail."

}  // namespace engine

// Process results of the writer process and the runs (texts through C_ProcessErrorText).
namespace engine {

inline constexpr uint32_t kProcessSerialNumberFileLoadFailed =
    0xA000000A;  // "Fail to load serial number file."
inline constexpr uint32_t kProcessConfigurationReadFailed =
    0xA0000120;  // "Fail to read the configuration file."

// The connected writer, its user area and writer ID.
inline constexpr uint32_t kProcessWriterNotConnected = 0xA0000010;  // "Fusewright is not connected."
inline constexpr uint32_t kProcessWriterIDFailed = 0xA0000301;      // "Password is failed, please check."
inline constexpr uint32_t kProcessInternalFailed =
    0xAFFFFFFF;  // "Fusewright internal is failed, please check!"

}  // namespace engine

// Process results of the device information, the download image and the download into a writer.
namespace engine {

inline constexpr uint32_t kProcessIniLoadFailed = 0xA0000003;  // "Fail to load ini file."
inline constexpr uint32_t kProcessStandaloneFailed =
    0xA0000005;  // "Program file on Standalone mode fail, ..."
inline constexpr uint32_t kProcessAppHeaderLoadFailed = 0xA0000100;     // "Fail to load the AppHeader file."
inline constexpr uint32_t kProcessFirmwareLoadFailed = 0xA0000101;      // "Fail to load the firmware file."
inline constexpr uint32_t kProcessDeviceParameterMissing = 0xA0000102;  // "The body is failed, please check!"
inline constexpr uint32_t kProcessBinaryFileLoadFailed = 0xA0000103;    // "Fail to load binary file."
inline constexpr uint32_t kProcessSerialNumberPartFailed =
    0xA0000106;  // "Fail to generate the serial number file."
inline constexpr uint32_t kProcessOnlineFirmwareLoadFailed = 0xA0000107;
inline constexpr uint32_t kProcessMultiBinLoadFailed = 0xA0000108;
inline constexpr uint32_t kProcessConfigDataLoadFailed = 0xA0000109;
inline constexpr uint32_t kProcessBootHeaderFailed = 0xA0000110;  // "Fail to load the BootHeader file."
inline constexpr uint32_t kProcessImageFailed = 0xA0000111;  // "Generate the Fusewright's file failed, ..."
inline constexpr uint32_t kProcessBlockInfoLoadFailed = 0xA0000123;  // "Fail to load MTP/Block Info. file."
// Serial bytes the body does not take where they would be written (beyond its code area, in a
// reserved area, or an actual size outside the length): nothing is sent. It shares the serial
// part's text; the log names the address.
inline constexpr uint32_t kProcessSerialPlacementRefused = kProcessSerialNumberPartFailed;

}  // namespace engine

// The check of a mass-production package against its header: every kind of failure is this one
// code (what failed is logged and reported in engine::PackageCheckReport).
namespace engine {

inline constexpr uint32_t kProcessPackageCheckFailed = 0xA0000002;

}  // namespace engine

// Configuration files and reading a writer's settings back.
namespace engine {

inline constexpr uint32_t kProcessConfigurationWriteFailed =
    0xA0000121;  // "Fail to write the configuration file."
inline constexpr uint32_t kProcessConfigurationPasswordFailed = 0xA0000124;  // no text of its own
inline constexpr uint32_t kProcessIspProgramFailed =
    0xA0000004;  // "Program file on ISP mode fail, please check!"
inline constexpr uint32_t kProcessReadSettingFailed = 0xA0000006;  // "Fail to do \"Read Setting\"."
inline constexpr uint32_t kProcessPartOutsideImage = 0xA0000113;   // "Fail to upload the data from IC."
// The main window's read-back without exactly one writer gives the writer agent's own code.
inline constexpr uint32_t kProcessReadSettingNoWriter = 10;  // "Device type is not supported or ..."

}  // namespace engine

// The on-line download whose writer came back with another serial number than the one the
// download went to.
namespace engine {

inline constexpr uint32_t kProcessOtherWriterBack = 0xA0000011;

}  // namespace engine

// Process results of reading a chip back and comparing it with a file (a range outside the
// uploaded data or its buffer is kProcessPartOutsideImage).
namespace engine {

inline constexpr uint32_t kProcessUploadICFailed = 0xA0000008;  // "Fail to do \"Upload IC\"."
inline constexpr uint32_t kProcessCompareFailed = 0xA0000114;   // "Fail to do compare files."

}  // namespace engine
