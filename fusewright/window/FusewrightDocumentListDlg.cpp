/*
 * Fills the document table from kHelpDocuments and the agent's paths, then shows each table entry
 * as a tree item. An item carries no path, only a packed kind and entry number. The click callback
 * is static and gets just that number and an event code, so it looks the path up again through
 * DocumentTable(). The table must therefore be built before the items, and its order must not
 * change while they are shown.
 */
#include "fusewright/window/FusewrightDocumentListDlg.h"

#include <QVBoxLayout>

#include "engine/agent/FusewrightAgent.h"
#include "foundation/common/FileHelpers.h"
#include "fusewright/controls/DialogUnits.h"
#include "fusewright/dialogs/SettingDialog.h"
#include "fusewright/window/HelpDocuments.h"
#include "platform/Launcher.h"

namespace {

constexpr uint32_t kOpenEvent = 1;
const QColor kMissingDocumentColour(190, 190, 190);

bool Exists(const std::string& path) {
    return !path.empty() && foundation::FileExists(path.c_str()) != 0;
}

}  // namespace

// Searches by name over the kinds in use; an index that reaches KindCount means the name is new.
// The label counts only for a new kind: a later document under the same name keeps the label given
// first.
bool tagDocumentTable::AddDocument(const std::string& kindName, const std::string& kindLabel,
                                   const std::string& languageCode, const std::string& languageLabel,
                                   const std::string& path) {
    uint32_t kind = 0;
    while (kind < KindCount && Kinds[kind].Name != kindName) {
        ++kind;
    }
    if (kind == KindCount) {
        if (KindCount == kMostKinds) {
            return false;
        }
        // The new slot is emptied before it is named, so entries left in it cannot show up, and it
        // is counted last.
        ResetDocumentKind(kind);
        SetDocumentKind(kind, kindName, kindLabel);
        ++KindCount;
    }
    return AddDocumentEntry(kind, languageCode, languageLabel, path);
}

bool tagDocumentTable::SetDocumentKind(uint32_t kind, const std::string& name, const std::string& label) {
    // Tested against the capacity and not KindCount, because AddDocument names a slot before
    // counting it.
    if (kind >= kMostKinds) {
        return false;
    }
    Kinds[kind].Name = name;
    Kinds[kind].Label = label;
    return true;
}

bool tagDocumentTable::AddDocumentEntry(uint32_t kind, const std::string& languageCode,
                                        const std::string& languageLabel, const std::string& path) {
    // The range test stands first, as it guards the index in the second one.
    if (kind >= kMostKinds || Kinds[kind].EntryCount == tagDocumentKind::kMostEntries) {
        return false;
    }
    tagDocumentKind& entries = Kinds[kind];
    entries.Entries[entries.EntryCount++] = {languageCode, languageLabel, path};
    return true;
}

void tagDocumentTable::ResetDocumentKind(uint32_t kind) {
    if (kind < kMostKinds) {
        Kinds[kind] = tagDocumentKind();
    }
}

void tagDocumentTable::ResetDocumentEntry(uint32_t kind, uint32_t entry) {
    if (kind < kMostKinds && entry < tagDocumentKind::kMostEntries) {
        Kinds[kind].Entries[entry] = tagDocumentEntry();
    }
}

void tagDocumentTable::ResetDocumentTable() {
    KindCount = 0;
    for (uint32_t kind = 0; kind < kMostKinds; ++kind) {
        ResetDocumentKind(kind);
    }
}

// Undoes ItemData: for kind 2 and entry 1 the value is 0x03020000, which gives 3 and 2 here and so
// Kinds[2].Entries[1]. Numbering from 1 leaves 0 free to mean no item, so a zero byte is refused
// before 1 is subtracted.
std::string tagDocumentTable::PathOf(uint32_t data) const {
    const uint32_t kind = data >> 24;
    const uint32_t entry = (data >> 16) & 0xFF;
    if (kind == 0 || kind > KindCount || entry == 0 || entry > Kinds[kind - 1].EntryCount) {
        return std::string();
    }
    return Kinds[kind - 1].Entries[entry - 1].Path;
}

tagDocumentTable& DocumentTable() {
    static tagDocumentTable table;
    return table;
}

CFusewrightDocumentListDlg::CFusewrightDocumentListDlg(C_FusewrightAgent* pAgent, QWidget* parent)
    : QDialog(parent), m_pAgent(pAgent) {
    setObjectName(QStringLiteral("IDD_173"));
    setWindowTitle(QStringLiteral("Document List"));
    auto* layout = new QVBoxLayout(this);
    m_pTree = fusewright::WithId(new MyNewTreeCtrl(this), 1165);
    m_pTree->setMinimumSize(fusewright::DialogUnitsToPixels(this, 0, 0, 200, 140).size());
    layout->addWidget(m_pTree);
    // Runs last, since it fills m_pTree; it also calls through m_pAgent, which must not be null.
    OnInitDialog();
}

void CFusewrightDocumentListDlg::BuildDocumentTable() {
    tagDocumentTable& table = DocumentTable();
    table.ResetDocumentTable();
    for (const fusewright::HelpDocument& document : fusewright::kHelpDocuments) {
        table.AddDocument(document.kind, document.kind, document.languageCode, document.languageLabel,
                          std::string((m_pAgent->*document.path)()));
    }
}

void CFusewrightDocumentListDlg::OnInitDialog() {
    BuildDocumentTable();
    m_pTree->DeleteAllItems();
    const tagDocumentTable& table = DocumentTable();
    for (uint32_t kind = 0; kind < table.KindCount; ++kind) {
        const tagDocumentKind& documents = table.Kinds[kind];
        for (uint32_t entry = 0; entry < documents.EntryCount; ++entry) {
            const tagDocumentEntry& document = documents.Entries[entry];
            const std::string text = document.LanguageLabel.empty()
                                         ? documents.Label
                                         : documents.Label + " (" + document.LanguageLabel + ")";
            auto* item =
                new MyNewTreeCtrl::NewTreeCtrlItem(text, tagDocumentTable::ItemData(kind, entry), kOpenEvent,
                                                   &CFusewrightDocumentListDlg::OpenDocumentCallback);
            // Grey is only a mark: the item is still inserted, and the callback tests the file
            // again at the click, so a file that appears later does open.
            if (!Exists(document.Path)) {
                item->SetTextColour(kMissingDocumentColour);
            }
            m_pTree->InsertItem(item);
        }
    }
}

void CFusewrightDocumentListDlg::OpenDocumentCallback(uint32_t data, uint32_t eventCode) {
    if (eventCode != kOpenEvent) {
        return;
    }
    const std::string path = DocumentTable().PathOf(data);
    if (Exists(path)) {
        fusewright::OpenExistingFile(path);
    }
}
