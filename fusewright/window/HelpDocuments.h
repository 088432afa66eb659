// The help documents of the main program: each Help menu item, the kind and language it belongs
// to in the document list, and the agent's getter of its path (full, or empty when the program
// INI file names no existing file).
#pragma once

#include <cstddef>
#include <string>

#include "foundation/common/CLString.h"

class C_FusewrightAgent;

namespace fusewright {

struct HelpDocument {
    int id;                     // the Help menu item
    const char* kind;           // the kind's name and label in the document list
    const char* languageCode;   // the entry's language code
    const char* languageLabel;  // empty for a kind of one document
    C_CLString (C_FusewrightAgent::*path)() const;
};

inline constexpr size_t kHelpDocumentCount = 10;
extern const HelpDocument kHelpDocuments[kHelpDocumentCount];

// The document of a Help menu item; null for another id.
const HelpDocument* FindHelpDocument(int id);

// Opens an existing file as the desktop's "open" does: a program starts from its path alone, in
// this program's current folder (it finds its own files beside itself); anything else goes to the
// desktop's opener. When neither takes it, the user is told, with the file's name.
void OpenExistingFile(const std::string& path);

}  // namespace fusewright
