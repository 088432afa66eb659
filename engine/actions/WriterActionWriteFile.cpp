/*
 * Copies a range of a numbered buffer to a given offset of the operation's output file, then
 * reports progress. The buffer and the file are both checked before the file position is moved.
 */
#include "engine/actions/WriterActionWriteFile.h"

#include <stdio.h>

#include <cstdio>

#include "engine/actions/WriterActionContext.h"
#include "engine/base/ResultCodes.h"

C_WriterActionWriteFile::C_WriterActionWriteFile() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionWriteFile::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    (void)pWriter;
    const uint32_t dwFileOffset = GetFileOffset();
    const uint32_t dwLength = GetLength();
    const uint32_t dwBufferOffset = GetBufferOffset();
    // Buffer numbers count from 1 and InBuffer takes an index from 0. It answers with the start of
    // the buffer, so the offset is added at the write.
    const uint8_t* pData = pContext->InBuffer(GetBufferNumber() - 1, dwBufferOffset, dwLength);
    if (pData == nullptr) {
        return engine::kActionNoBuffer;
    }
    FILE* pFile = pContext->GetOutputFile();
    if (pFile == nullptr) {
        return engine::kActionFileNotOpen;
    }
    if (fseeko(pFile, static_cast<off_t>(dwFileOffset), SEEK_SET) != 0) {
        return engine::kActionFileSeekFailed;
    }
    // The flush belongs to the test: fwrite may only fill the stdio buffer, and a full disk would
    // otherwise go unnoticed here.
    if (std::fwrite(pData + dwBufferOffset, 1, dwLength, pFile) != dwLength || std::fflush(pFile) != 0) {
        return engine::kActionFileWriteFailed;
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionWriteFile::GetErrorMessage() const {
    C_CLString text;
    text.Format("Write file to 0x%X failed!!", GetFileOffset());
    return text;
}

const char* C_WriterActionWriteFile::GetActionName() const {
    return "C_WriterActionWriteFile";
}
