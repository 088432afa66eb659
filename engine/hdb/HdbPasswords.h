// The archive passwords of the HDB file family. They belong to the file format: files written
// with other values cannot be read by other installations. Each is a setting whose default is the
// format's value (platform/Settings.h), so a site can change them; they are never logged.
#pragma once

#include <string>

namespace engine {

// The "bin " chunk's archive (the program image).
std::string HdbBinPassword();
// The "hdr " chunk's archive (bytes 4..127 of the header record).
std::string HdbHeaderPassword();
// The writer HDB's information-record archive (chunk "FZCK").
std::string HdbWriterInfoPassword();
// The mass-production HDB's Cod-file archive (chunk "FZMP").
std::string HdbCodPassword();

}  // namespace engine
