// The writer of the foundation's XML dialect: one line per tag and per value, indented with one TAB
// per level, values escaped; and the safe-replace save, which writes a document beside its target
// and moves it over the target only once it is complete and on disk.
//
// A tree that could not be read back (an empty or unreadable name, a value with a control
// character the escapes cannot carry, or more than the reader's bounds) is refused with 0x80070057
// before anything is written.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/archive/QVFileArchive.h"
#include "foundation/xml/XmlTag.h"

namespace foundation {

// The declaration line's encoding name by encoding code: 2 "UTF-16", 3 "UnicodeBig", 4 "UTF-7",
// 5 "UTF-8", any other "ISO-8859-2".
const char* XmlEncodingName(uint32_t encoding);

// Each line is one WriteString call; the first that fails ends the writing with its result.
uint32_t WriteXmlTree(const CXmlTag& tag, IStreamOut* stream, uint32_t encoding, bool declaration);
// The same lines appended to out.
uint32_t WriteXmlTreeToString(const CXmlTag& tag, std::string& out, uint32_t encoding, bool declaration);
// Writes the tree in the encoding to a new file beside path, flushes it to disk and renames it over
// path. On any failure the target is left as it was and the new file is removed; a failed move
// gives 0xA001051F with the error information saying why.
uint32_t SaveXmlTree(const CXmlTag& tag, const char* path, uint32_t encoding, bool declaration);

}  // namespace foundation
