// Fuzz harness of the body series list reader: any file gives a table within its bounds (at most
// 255 series, rows only below the series count), and reading the same file twice gives the same
// table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/actions/BodySeriesListReader.h"
#include "fuzz/FuzzSupport.h"

std::vector<std::string> fwfuzz::Seeds() {
    return {
        "<Series>\r\n\tBodySeries=\"ZT1,ZT2\"\r\n\t<ZT1>\r\n\t\tBodyName=\"A,B\"\r\n\t</ZT1>\r\n"
        "\t<ZT2>\r\n\t\tBodyName=\" C \"\r\n\t</ZT2>\r\n</Series>\r\n",
        "<S>BodySeries=\"A,,B\"<A>BodyName=\"x,,y,\"</A></S>",
        "<S>BodySeries=\"A\\B,C\"</S>",
    };
}

namespace {

bool SameList(const TextList& a, const TextList& b) {
    if (a.GetCount() != b.GetCount()) {
        return false;
    }
    for (int i = 0; i < a.GetCount(); ++i) {
        if (std::string(a.GetAt(i).GetString()) != b.GetAt(i).GetString()) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fwfuzz::Scratch("series.xml");
    fwfuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    tagBodyListData first;
    C_BodySeriesListReader::LoadBodySeriesList(path.c_str(), &first);
    if (first.GetHeaderCount() > C_BodySeriesListReader::kMaxSeries) {
        std::abort();
    }
    for (int i = first.GetHeaderCount(); i < tagBodyListData::kRowCount; ++i) {
        if (first.Rows[i].GetCount() != 0) {
            std::abort();
        }
    }
    tagBodyListData second;
    C_BodySeriesListReader::LoadBodySeriesList(path.c_str(), &second);
    if (!SameList(first.Header, second.Header)) {
        std::abort();
    }
    for (int i = 0; i < tagBodyListData::kRowCount; ++i) {
        if (!SameList(first.Rows[i], second.Rows[i])) {
            std::abort();
        }
    }
    return 0;
}
