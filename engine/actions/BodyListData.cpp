/*
 * Moves whole lists in and out of the series table; the current header count decides which rows
 * can be reached, so a header has to be set before its rows.
 */
#include "engine/actions/BodyListData.h"

void tagBodyListData::Clear() {
    Header.RemoveAll();
    for (TextList& row : Rows) {
        row.RemoveAll();
    }
    Trailer.RemoveAll();
}

void tagBodyListData::SetHeader(const TextList& list) {
    if (list.GetCount() > 0) {
        Header = list;
    }
}

void tagBodyListData::SetRow(int index, const TextList& list) {
    if (HoldsRow(index) && list.GetCount() > 0) {
        Rows[index] = list;
    }
}

void tagBodyListData::GetRow(int index, TextList& out) const {
    out.RemoveAll();
    if (HoldsRow(index) && Rows[index].GetCount() > 0) {
        out = Rows[index];
    }
}

void tagBodyListData::CopyTo(tagBodyListData& target) const {
    // Clear on the target would otherwise empty the source before it is copied.
    if (&target == this) {
        return;
    }
    target.Clear();
    if (GetHeaderCount() == 0) {
        return;
    }
    // After Clear the target's header count is 0 and SetRow would drop every row; with 3 names set
    // here, rows 0 to 2 are accepted.
    target.SetHeader(Header);
    for (int i = 0; i < kRowCount && i < GetHeaderCount(); ++i) {
        target.SetRow(i, Rows[i]);
    }
    target.SetTrailer(Trailer);
}
