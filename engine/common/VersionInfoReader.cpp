/*
 * Loads a module file's version resource and answers queries from the parsed result. Load must
 * succeed before the getters have data; until then, and after Free, the texts are empty and
 * GetFixedFileInfo returns 0. The getters test m_Resource alone, so Load fills the three fields
 * together, once a translation has been found.
 */
#include "engine/common/VersionInfoReader.h"

#include "foundation/common/PathHelpers.h"

namespace {

// Each word holds two 16-bit parts, the higher first: 0x00020005 and 0x00010028 give "2,5,1,40".
C_CLString FourParts(uint32_t ms, uint32_t ls) {
    C_CLString text;
    text.Format("%u,%u,%u,%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
    return text;
}

}  // namespace

int C_VersionInfoReader::Load(const char* path) {
    // Old data goes first, so a failed load cannot leave the previous module's values behind.
    Free();
    if (path == nullptr)
        return 0;
    std::optional<std::vector<uint8_t>> bytes =
        platform::ReadVersionResourceBytes(foundation::ToNativePath(path));
    if (!bytes)
        return 0;
    std::optional<platform::VersionResource> resource = platform::ParseVersionResource(*bytes);
    if (!resource || resource->translations.empty())
        return 0;
    m_VersionData = std::move(*bytes);
    // The key is read before the next line moves resource away.
    m_dwTranslation = resource->translations.front().Key();
    m_Resource = std::move(resource);
    return 1;
}

int C_VersionInfoReader::GetFixedFileInfo(platform::FixedFileInfo* info) const {
    if (!m_Resource || info == nullptr)
        return 0;
    *info = m_Resource->fixed;
    return 1;
}

C_CLString C_VersionInfoReader::GetFileVersionText() const {
    if (!m_Resource)
        return C_CLString();
    return FourParts(m_Resource->fixed.dwFileVersionMS, m_Resource->fixed.dwFileVersionLS);
}

C_CLString C_VersionInfoReader::GetProductVersionText() const {
    if (!m_Resource)
        return C_CLString();
    return FourParts(m_Resource->fixed.dwProductVersionMS, m_Resource->fixed.dwProductVersionLS);
}

C_CLString C_VersionInfoReader::GetVersionText(bool withBuild) const {
    C_CLString text;
    if (!m_Resource)
        return text;
    const uint32_t ms = m_Resource->fixed.dwProductVersionMS;
    const uint32_t ls = m_Resource->fixed.dwProductVersionLS;
    if (withBuild) {
        text.Format("Ver %u.%u.%u (Build:%u)", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
    } else {
        text.Format("Ver %u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16);
    }
    return text;
}

C_CLString C_VersionInfoReader::GetStringValue(const char* name, uint32_t translation) const {
    if (!m_Resource || name == nullptr)
        return C_CLString();
    const std::string* value = m_Resource->FindString(translation != 0 ? translation : m_dwTranslation, name);
    // A missing name and an empty value look the same to the caller.
    return value ? C_CLString(*value) : C_CLString();
}

C_CLString C_VersionInfoReader::GetLegalCopyright() const {
    return GetStringValue("LegalCopyright", m_dwTranslation);
}

C_CLString C_VersionInfoReader::GetPrivateBuild() const {
    return GetStringValue("PrivateBuild", m_dwTranslation);
}

void C_VersionInfoReader::Free() {
    m_VersionData.clear();
    m_VersionData.shrink_to_fit();
    m_Resource.reset();
    m_dwTranslation = 0;
}
