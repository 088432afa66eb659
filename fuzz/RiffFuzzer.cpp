// RIFF containers: open any file, walk every level of sub-chunks, read chunk data, save, and open
// the saved file again. Sub-chunks stay inside their parent (so the walk is bounded by the file),
// and a saved file reopens with the same chunks and data and saves to the same bytes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/common/RiffFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ByteOrder.h"

namespace {

struct Walk {
    uint64_t chunks = 0;
    uint64_t limit = 0;
};

// The list's chunks start inside [begin, end) of the file (pad bytes count against the list), but a
// last chunk may reach past end; its own sub-chunks then come only from what lies inside.
void WalkList(C_RiffChunkList& list, uint64_t begin, uint64_t end, Walk& walk) {
    for (int i = 0; i < list.GetCount(); ++i) {
        C_RiffChunk* chunk = list.GetAt(i);
        ++walk.chunks;
        FW_FUZZ_CHECK(walk.chunks <= walk.limit, "the walk visits more chunks than the file can hold");
        const uint64_t data = chunk->GetDataOffset();
        FW_FUZZ_CHECK(data >= begin + 8, "a chunk starts before its list");
        FW_FUZZ_CHECK(data - 8 < end, "a chunk starts past the end of its list");
        FW_FUZZ_CHECK(i + 1 == list.GetCount() || data + chunk->GetSize() <= end,
                      "a chunk that is not the last runs past its list");
        if (chunk->ReadSubChunks() == 0) {
            continue;
        }
        const uint64_t inside = std::min(end, data + chunk->GetSize());
        if (inside <= data) {
            FW_FUZZ_CHECK(chunk->GetSubChunks().GetCount() == 0, "a chunk outside its list has sub-chunks");
            continue;
        }
        WalkList(chunk->GetSubChunks(), data, inside, walk);
    }
}

struct Snapshot {
    std::string id;
    uint32_t size;
    std::string data;
};

std::vector<Snapshot> Contents(C_RiffChunkList& list) {
    std::vector<Snapshot> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        C_RiffChunk* chunk = list.GetAt(i);
        std::string data(chunk->GetSize(), '\0');
        if (chunk->GetSize() != 0) {
            FW_FUZZ_CHECK(chunk->Read(data.data(), chunk->GetSize(), 0) == 1, "a saved chunk cannot be read");
        }
        out.push_back({std::string(chunk->GetId(), 4), chunk->GetSize(), data});
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The form type asked for is the one the file carries, so most inputs open.
    char form[4] = {'T', 'E', 'S', 'T'};
    if (size >= 12) {
        std::memcpy(form, data + 8, 4);
    }
    const std::string path = fwfuzz::Scratch("in.riff");
    const std::string saved = fwfuzz::Scratch("out.riff");
    fwfuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

    C_RiffFile riff;
    if (riff.Open(path.c_str(), form) == 0) {
        FW_FUZZ_CHECK(!riff.IsOpen(), "a refused file stays open");
        return 0;
    }
    // A reader bounded to fewer chunks than the file holds refuses it whole; one bounded to as many
    // or more lists the same chunks.
    const int cap = size > 0 ? 1 + data[size - 1] % 6 : 1;
    {
        C_RiffFile bounded;
        const int opened = bounded.Open(path.c_str(), form, cap);
        const int count = riff.GetChunkList().GetCount();
        FW_FUZZ_CHECK(opened == (count <= cap ? 1 : 0), "a chunk bound refuses the wrong files");
        FW_FUZZ_CHECK(bounded.GetChunkList().GetCount() == (opened == 1 ? count : 0),
                      "a bounded reader lists other chunks");
        FW_FUZZ_CHECK(bounded.IsOpen() == (opened == 1), "a refused file stays open");
        for (int i = 0; opened == 1 && i < count; ++i) {
            FW_FUZZ_CHECK(std::memcmp(bounded.GetChunkList().GetAt(i)->GetId(),
                                      riff.GetChunkList().GetAt(i)->GetId(), 4) == 0 &&
                              bounded.GetChunkList().GetAt(i)->GetDataOffset() ==
                                  riff.GetChunkList().GetAt(i)->GetDataOffset(),
                          "a bounded reader lists other chunks");
        }
    }

    // Each level's chunks take 8 bytes of the level's room at least, and levels nest.
    Walk walk;
    walk.limit = (size / 8 + 2) * (size / 8 + 2);
    const uint64_t riffSize = base::LoadLe32(data + 4);
    WalkList(riff.GetChunkList(), 12, 8 + std::max<uint64_t>(riffSize, 4), walk);

    // Reads of the data, whole and in part, as far as the file holds it.
    C_RiffChunkList& chunks = riff.GetChunkList();
    for (int i = 0; i < chunks.GetCount(); ++i) {
        C_RiffChunk* chunk = chunks.GetAt(i);
        char small[16];
        const uint32_t length = chunk->GetSize() < sizeof small ? chunk->GetSize() : sizeof small;
        const bool inFile = static_cast<uint64_t>(chunk->GetDataOffset()) + chunk->GetSize() <= size;
        const int read = chunk->Read(small, length, chunk->GetSize() - length);
        FW_FUZZ_CHECK(read == (inFile && chunk->GetSize() != 0 ? 1 : 0),
                      "a chunk read does not match the file");
        if (read == 1) {
            const size_t at = chunk->GetDataOffset() + chunk->GetSize() - length;
            FW_FUZZ_CHECK(std::memcmp(small, data + at, length) == 0, "chunk data differs from the file");
        }
        FW_FUZZ_CHECK(chunk->Read(small, 1, chunk->GetSize()) == 0, "a read past the data succeeds");
    }

    if (riff.Save(saved.c_str(), form) == 0) {
        return 0;
    }
    FW_FUZZ_CHECK(!riff.IsOpen(), "a saved file stays open");
    const std::vector<Snapshot> before = Contents(riff.GetChunkList());
    const std::string bytes = fwfuzz::ReadFile(saved);

    C_RiffFile again;
    FW_FUZZ_CHECK(again.Open(saved.c_str(), form) == 1, "a saved file does not open");
    const std::vector<Snapshot> after = Contents(again.GetChunkList());
    FW_FUZZ_CHECK(after.size() == before.size(), "the saved file holds another number of chunks");
    for (size_t i = 0; i < before.size(); ++i) {
        FW_FUZZ_CHECK(
            after[i].id == before[i].id && after[i].size == before[i].size && after[i].data == before[i].data,
            "chunk " + std::to_string(i) + " differs after saving: " + fwfuzz::Printable(before[i].id));
    }
    FW_FUZZ_CHECK(again.Save(saved.c_str(), form) == 1 && fwfuzz::ReadFile(saved) == bytes,
                  "saving the reopened file gives other bytes");
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    auto le32 = [](size_t v) {
        uint8_t bytes[4];
        base::StoreLe32(bytes, static_cast<uint32_t>(v));
        return std::string(reinterpret_cast<const char*>(bytes), 4);
    };
    auto chunk = [&](const char* id, const std::string& body) {
        return std::string(id, 4) + le32(body.size()) + body;
    };
    auto riff = [&](const char* form, const std::string& body) {
        return "RIFF" + le32(static_cast<uint32_t>(body.size() + 4)) + std::string(form, 4) + body;
    };
    return {
        riff("QHDB", chunk("hdr ", std::string(128, '\x01')) + chunk("mopt", "") + chunk("lib ", "abc") +
                         chunk("bin ", std::string(40, '\xA5'))),
        riff("TEST", chunk("LIST", chunk("sub1", "ab") + std::string(1, '\0') + chunk("sub2", "")) +
                         chunk("tail", "t")),
        riff("TEST", chunk("odd!", "abcde") + std::string(1, '\0') + chunk("next", "xy")),
        riff("NEST", chunk("LIST", chunk("LIST", chunk("LIST", chunk("leaf", "1234"))))),
        // A header that claims nearly 4 GB over a run of pad that reaches the end of the file, one
        // whose pad fills its budget before a last chunk, and a flood of empty chunks.
        "RIFF" + le32(0xFFFFFFF0u) + "QHDB" + std::string(4096, '\0'),
        "RIFF" + le32(4 + 9 + 8) + "TEST" + chunk("a   ", "1") + std::string(9, '\0') + chunk("late", "") +
            chunk("more", ""),
        riff("QHDB",
             [&] {
                 std::string flood;
                 for (int i = 0; i < 512; ++i) {
                     flood += chunk("none", "");
                 }
                 return flood;
             }()),
    };
}
