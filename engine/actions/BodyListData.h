// The body series table: a header list of series names, one row of body names per series (at
// most 256 series) and a trailer list. Row i belongs to header name i, so only rows below the
// header count can be set or read.
#pragma once

#include "engine/actions/WriterDaughterBoardInfo.h"

struct tagBodyListData {
    static constexpr int kRowCount = 256;

    // Header, rows 0 to 255 and trailer are made in this order and destroyed in the reverse one.
    tagBodyListData() = default;
    ~tagBodyListData() = default;
    tagBodyListData(const tagBodyListData&) = delete;
    tagBodyListData& operator=(const tagBodyListData&) = delete;

    // Empties header, every row and trailer.
    void Clear();

    int GetHeaderCount() const { return Header.GetCount(); }
    void GetHeader(TextList& out) const { out = Header; }
    // An empty list is ignored.
    void SetHeader(const TextList& list);
    // Ignored for a row at or beyond the header count (or the row count) and for an empty list.
    void SetRow(int index, const TextList& list);
    // Empties out, then copies the row when it lies below the header count and is not empty.
    void GetRow(int index, TextList& out) const;
    void SetTrailer(const TextList& list) { Trailer = list; }
    void GetTrailer(TextList& out) const { out = Trailer; }

    // Clears target, then copies the header, the non-empty rows below the header count and the
    // trailer; nothing at all when the header is empty.
    void CopyTo(tagBodyListData& target) const;

    TextList Header;
    TextList Rows[kRowCount];
    TextList Trailer;

private:
    bool HoldsRow(int index) const { return index >= 0 && index < kRowCount && index < GetHeaderCount(); }
};
