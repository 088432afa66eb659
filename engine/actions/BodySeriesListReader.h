// Fills the body series table from an XML file of the foundation's dialect: the value BodySeries
// of the root holds the series names separated by ",", and the element of each series its value
// BodyName with the names of its bodies. The file is outside input: at most 255 series and rows
// 0 to 255 are kept, whatever the file holds.
#pragma once

#include "engine/actions/BodyListData.h"

class C_BodySeriesListReader {
public:
    static constexpr int kMaxSeries = 255;

    // Clears the table, then fills it. A missing or unreadable file, or one without BodySeries,
    // leaves it empty; a series without its BodyName ends the load, keeping the series before it.
    static void LoadBodySeriesList(const char* pszXmlPath, tagBodyListData* pList);
};
