#include "engine/actions/BodySeriesListReader.h"

#include <sys/stat.h>

#include <string>

#include "engine/base/EngineLog.h"
#include "foundation/common/PathHelpers.h"
#include "foundation/xml/XmlFile.h"

namespace {

using foundation::IQVXmlFile;
using foundation::IQVXmlNode;

// Holds one reference of a document or node.
template <typename T>
class Held {
public:
    Held() = default;
    ~Held() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

std::string Trimmed(const char* pszText) {
    std::string text = pszText != nullptr ? pszText : "";
    const char* kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The items between the commas, untrimmed. An empty item ends the split: the rest of the text,
// from its comma on, becomes one more item. An empty rest adds nothing. At most iLimit items.
void SplitItems(const std::string& text, TextList& out, int iLimit) {
    size_t from = 0;
    while (out.GetCount() < iLimit) {
        const size_t comma = text.find(',', from);
        if (comma == std::string::npos || comma == from) {
            if (from < text.size()) {
                out.Add(C_CLString(text.substr(from).c_str()));
            }
            return;
        }
        out.Add(C_CLString(text.substr(from, comma - from).c_str()));
        from = comma + 1;
    }
}

// The trimmed text of the value at path; false when nothing is there.
bool TextAt(IQVXmlFile* pDoc, const std::string& path, std::string& text) {
    Held<IQVXmlNode> node;
    if (pDoc->SelectNode(path.c_str(), node.out()) != 0 || !node) {
        return false;
    }
    text = Trimmed(node->GetTextPtr());
    return true;
}

}  // namespace

void C_BodySeriesListReader::LoadBodySeriesList(const char* pszXmlPath, tagBodyListData* pList) {
    engine::Log("=> C_BodySeriesListReader::LoadBodySeriesList(), pszXmlPath = %s", engine::LogText(pszXmlPath));
    if (pList == nullptr) {
        return;
    }
    pList->Clear();
    const std::string path = foundation::ToNativePath(pszXmlPath);
    struct stat st {};
    Held<IQVXmlFile> doc;
    std::string series;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || foundation::OpenXmlFile(path.c_str(), doc.out()) != 0 ||
        !doc || !TextAt(doc.operator->(), ".\\BodySeries", series)) {
        engine::Log("<= C_BodySeriesListReader::LoadBodySeriesList(), Series = 0");
        return;
    }
    SplitItems(series, pList->Header, kMaxSeries);
    const int iSeries = pList->Header.GetCount();
    int iRead = 0;
    for (; iRead < iSeries && iRead < tagBodyListData::kRowCount; ++iRead) {
        const std::string name = pList->Header.GetAt(iRead).GetString();
        std::string bodies;
        // A name that holds a path separator names no element of the root: as good as missing.
        if (name.find_first_of("\\/") != std::string::npos || !TextAt(doc.operator->(), ".\\" + name + "\\BodyName", bodies)) {
            break;
        }
        SplitItems(bodies, pList->Rows[iRead], INT32_MAX);
    }
    engine::Log("<= C_BodySeriesListReader::LoadBodySeriesList(), Series = %d, Rows = %d", iSeries, iRead);
}
