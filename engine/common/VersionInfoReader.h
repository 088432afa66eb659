// The version resource of one module file, read for one query: the fixed version information,
// version texts made from it, and the string values of the resource's string tables
// (platform/VersionResource.h has the layout and the file reader).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/common/CLString.h"
#include "platform/VersionResource.h"

class C_VersionInfoReader {
public:
    C_VersionInfoReader() = default;
    ~C_VersionInfoReader() { Free(); }
    C_VersionInfoReader(const C_VersionInfoReader&) = delete;
    C_VersionInfoReader& operator=(const C_VersionInfoReader&) = delete;

    // Reads the version resource of the module file ('\' in the path counts as '/') and takes the
    // translation from the first entry of its translation table. 1 on success; on any failure (no
    // file, no resource, a malformed one, no translation) the reader holds nothing and the result
    // is 0.
    int Load(const char* path);

    // Copies the fixed version information; 0 without data (or without a record to fill).
    int GetFixedFileInfo(platform::FixedFileInfo* info) const;
    // "%u,%u,%u,%u" of the file / product version's four 16-bit parts, most significant first;
    // empty without data.
    C_CLString GetFileVersionText() const;
    C_CLString GetProductVersionText() const;
    // From the product version a.b.c.d: "Ver a.b.c", with withBuild "Ver a.b.c (Build:d)"; empty
    // without data.
    C_CLString GetVersionText(bool withBuild) const;
    // The value of name in the string table of the translation (language in the high 16 bits, code
    // page in the low 16 bits; 0 means the reader's own); empty without data or when it is missing.
    C_CLString GetStringValue(const char* name, uint32_t translation) const;
    C_CLString GetLegalCopyright() const;
    C_CLString GetPrivateBuild() const;

    // Drops the data and sets the translation to 0.
    void Free();

private:
    std::vector<uint8_t> m_VersionData;  // the whole resource as read from the file
    uint32_t m_dwTranslation = 0;
    std::optional<platform::VersionResource> m_Resource;  // m_VersionData parsed
};
