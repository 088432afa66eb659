// The part of the program INI file, DeviceInfo/Fusewright.ini in the package folder, that a
// download from the mass-production program needs: the DFU firmware version, the reference
// paths of [FILE] and the parts of [APPPART]. '\' in the file's paths means '/'.
#pragma once

#include <cstdint>
#include <string>

#include "engine/agent/PartInfoHeader.h"

class C_FusewrightAgent;

namespace fusewright_mp {

// Resets the header, reads the file and hands what it read to the agent, the header last.
// kLoadFileFailed (LanguageFile.h) when the file is missing, one of APP_HEADER_PATH,
// STD_FW_PATH, DFU_FW_PATH, BOOT_HEADER_PATH, BOOL_LOADER_PATH is empty, or the application-header
// template does not exist; the reading stops there and the agent keeps what it got before.
// programFolder ends with '/'.
uint32_t LoadWriterIni(const std::string& programFolder, C_FusewrightAgent& agent, tagPartInfoHeader& header);

}  // namespace fusewright_mp
