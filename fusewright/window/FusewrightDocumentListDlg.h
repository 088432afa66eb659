// The list of the help documents: every document of the program INI file as one item of a tree,
// grey when its file is missing; a double click on an item opens its document with the desktop's
// opener.
//
// The documents are kept in one process-wide table of kinds (user guide, trouble-shooting guide,
// ...), each with its entries by language; it is built again every time the dialog opens.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "fusewright/controls/SimpleTreeCtrl.h"

class C_FusewrightAgent;

struct tagDocumentEntry {
    std::string LanguageCode;
    std::string LanguageLabel;
    std::string Path;
};

struct tagDocumentKind {
    static constexpr uint32_t kMostEntries = 16;
    std::string Name;
    std::string Label;
    uint32_t EntryCount = 0;
    std::array<tagDocumentEntry, kMostEntries> Entries{};
};

struct tagDocumentTable {
    static constexpr uint32_t kMostKinds = 16;
    uint32_t KindCount = 0;
    std::array<tagDocumentKind, kMostKinds> Kinds{};

    // Appends the entry to the kind of that name (exact comparison), which is added first when it
    // is not there yet. False, with nothing changed, when the table has no room for a new kind or
    // the kind no room for another entry.
    bool AddDocument(const std::string& kindName, const std::string& kindLabel,
                     const std::string& languageCode, const std::string& languageLabel,
                     const std::string& path);
    // Gives the kind its name and label; false for a kind beyond the table.
    bool SetDocumentKind(uint32_t kind, const std::string& name, const std::string& label);
    // Appends an entry to the kind; false, with nothing changed, for a kind beyond the table or a
    // kind without room for another entry.
    bool AddDocumentEntry(uint32_t kind, const std::string& languageCode, const std::string& languageLabel,
                          const std::string& path);
    // Empties the kind's name and label and leaves it without entries.
    void ResetDocumentKind(uint32_t kind);
    // Empties one entry of a kind (its count stays); nothing for an entry beyond the table.
    void ResetDocumentEntry(uint32_t kind, uint32_t entry);
    // No kinds, every kind emptied.
    void ResetDocumentTable();
    // The path of an item's data value, kind and entry numbered from 1 in bits 24-31 and 16-23;
    // empty for a value naming no entry of the table.
    std::string PathOf(uint32_t data) const;

    static uint32_t ItemData(uint32_t kind, uint32_t entry) {
        return ((kind + 1) << 24) | ((entry + 1) << 16);
    }
};

// The one table of the process.
tagDocumentTable& DocumentTable();

class CFusewrightDocumentListDlg : public QDialog {
public:
    explicit CFusewrightDocumentListDlg(C_FusewrightAgent* pAgent, QWidget* parent = nullptr);

    void OnInitDialog();
    void BuildDocumentTable();
    // What a double-clicked item calls: event code 1 opens the item's document when its file
    // exists; every other code does nothing.
    static void OpenDocumentCallback(uint32_t data, uint32_t eventCode);

    MyNewTreeCtrl* Tree() const { return m_pTree; }

private:
    C_FusewrightAgent* m_pAgent;
    MyNewTreeCtrl* m_pTree = nullptr;
};
