/*
 * Loads a range of the context's input file into a buffer. It works without a writer, so a null
 * one is accepted. Execute checks in turn the buffer range, the open file, the seek and the read,
 * each with its own result code.
 */
#include "engine/actions/WriterActionReadFile.h"

#include <stdio.h>

#include <cstdio>

#include "engine/actions/WriterActionContext.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionReadFile::C_WriterActionReadFile() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionReadFile::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    (void)pWriter;
    const uint32_t dwFileOffset = GetFileOffset();
    const uint32_t dwLength = GetLength();
    const uint32_t dwBufferOffset = GetBufferOffset();
    uint8_t* pData = pContext->InBuffer(GetBufferNumber() - 1, dwBufferOffset, dwLength);
    if (pData == nullptr) {
        return engine::kActionNoBuffer;
    }
    engine::Log(
        "Read File --> [File Offset] Start : %04x , End : %04x   BufferOffset: Start : %02x, End : %02x",
        dwFileOffset, dwFileOffset + dwLength - 1, dwBufferOffset, dwBufferOffset + dwLength - 1);
    // The file stays open and belongs to the context, so later actions can read from it.
    FILE* pFile = pContext->GetInputFile();
    if (pFile == nullptr) {
        return engine::kActionFileNotOpen;
    }
    // The seek is absolute, so the position left by an earlier read does not matter.
    if (fseeko(pFile, static_cast<off_t>(dwFileOffset), SEEK_SET) != 0) {
        return engine::kActionFileSeekFailed;
    }
    // The item size of 1 makes the return value a byte count; a file that ends early fails here,
    // with the bytes read so far already in the buffer.
    if (std::fread(pData + dwBufferOffset, 1, dwLength, pFile) != dwLength) {
        return engine::kActionFileReadFailed;
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionReadFile::GetErrorMessage() const {
    C_CLString text;
    text.Format("Read file from 0x%X failed!!", GetFileOffset());
    return text;
}

const char* C_WriterActionReadFile::GetActionName() const {
    return "C_WriterActionReadFile";
}
