// The firmware versions of the program's version list: one row per entry, its file name and its
// version "Ver.a.b.c.d", grouped by file name.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class C_FusewrightAgent;
class CFusewrightCommon;
class CListCtrl_Category_Groups;

class CFusewrightFirmwareInfoDlg : public QDialog {
public:
    CFusewrightFirmwareInfoDlg(C_FusewrightAgent* pAgent, CFusewrightCommon* pCommon,
                               QWidget* parent = nullptr);

    void OnInitDialog();
    CListCtrl_Category_Groups* List() const { return m_pList; }

    // "Ver.%d.%d.%d.%d" of the version's bytes, the most significant first.
    static QString VersionText(uint32_t version);

private:
    C_FusewrightAgent* m_pAgent;
    CFusewrightCommon* m_pCommon;
    CListCtrl_Category_Groups* m_pList = nullptr;
};
