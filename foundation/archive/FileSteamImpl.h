// The input and output streams over a file archive; each holds one reference
// to the archive.
#pragma once

#include "foundation/archive/QVFileArchive.h"
#include "foundation/runtime/UnknownRefImpl.h"

namespace foundation {

class CFileSteamImpl : public CUnknownRefImpl, public IStreamIn, public IStreamOut {
public:
    explicit CFileSteamImpl(IQVFileArchive* archive);
    ~CFileSteamImpl() override;

    uint32_t QueryInterface(const GUID& riid, void** out) override;
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }

    uint32_t ReadString(char* buffer, unsigned* length) override;
    uint32_t Read(void* buffer, unsigned* length) override;
    uint32_t WriteString(const char* text) override;
    uint32_t Write(const void* data, unsigned length) override;

private:
    IQVFileArchive* m_archive = nullptr;
};

}  // namespace foundation
