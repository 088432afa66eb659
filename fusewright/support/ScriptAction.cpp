/*
 * Copies a list of action objects into plain records and implements the byte stores that the
 * interpreters read and write. The sinks answer false when a write cannot be done. The sources
 * answer the count read, which is 0 at or past the end of the data.
 */
#include "fusewright/support/ScriptAction.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "engine/actions/WriterAction.h"
#include "foundation/common/PathHelpers.h"
#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"

namespace fusewright {

ActionScript ScriptOf(WriterActionList& list) {
    ActionScript script;
    for (int i = 0; i < list.GetCount(); ++i) {
        const C_WriterAction* action = list.GetAt(i);
        // A null entry adds no step, so a script can be shorter than its list.
        if (action == nullptr) {
            continue;
        }
        ScriptAction step;
        step.name = action->GetActionName();
        for (int n = 0; n < ScriptAction::kMaxParameters; ++n) {
            step.p[n] = action->GetParameter(n);
        }
        script.push_back(std::move(step));
    }
    return script;
}

bool MemorySink::WriteAt(uint64_t offset, const uint8_t* data, uint32_t length) {
    // Testing the offset first keeps the subtraction from wrapping. With a limit of 100, offset 90
    // and length 20, 20 is more than the 10 left and nothing is written.
    if (offset > limit_ || length > limit_ - offset) {
        return false;
    }
    if (offset + length > bytes_.size()) {
        bytes_.resize(offset + length, 0);  // a file written past its end holds zeros between
    }
    std::copy_n(data, length, bytes_.begin() + static_cast<ptrdiff_t>(offset));
    return true;
}

int64_t MemorySource::ReadAt(uint64_t offset, uint8_t* data, uint32_t length) {
    if (offset >= bytes_.size()) {
        return 0;
    }
    const uint64_t count = std::min<uint64_t>(length, bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), count, data);
    return static_cast<int64_t>(count);
}

bool FileSink::WriteAt(uint64_t offset, const uint8_t* data, uint32_t length) {
    return save_.WriteAt(offset, data, length);
}

int64_t FileSource::ReadAt(uint64_t offset, uint8_t* data, uint32_t length) {
    base::ScopedFd file = base::OpenRegularFile(foundation::ToNativePath(path_).c_str(), O_RDONLY);
    // The sum of offset and length must fit a signed 64-bit file position, hence the test before
    // the cast to off_t.
    if (!file.Valid() || offset > static_cast<uint64_t>(INT64_MAX) - length) {
        return -1;
    }
    const size_t read = base::PreadFull(file.Get(), data, length, static_cast<off_t>(offset));
    // A short count alone does not tell the end of the file from a read error; errno decides, so
    // it has to be 0 after a plain end of file.
    return read < length && errno != 0 ? -1 : static_cast<int64_t>(read);
}

}  // namespace fusewright
