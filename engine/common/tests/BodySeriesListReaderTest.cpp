// The body series list reader on small files of the foundation's XML dialect.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/actions/BodySeriesListReader.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/testing/EngineTestSupport.h"

namespace {

using enginetest::Texts;

class BodySeriesList : public ::testing::Test {
protected:
    void Read(const std::string& xml) {
        enginetest::WriteFile(path_, xml);
        CFusewrightCommon().LoadBodySeriesList(C_CLString(path_), &table_);
    }
    std::vector<std::string> Row(int i) const { return Texts(table_.Rows[i]); }

    enginetest::TestFolder folder_{"body-series"};
    std::string path_ = folder_ / "Series.xml";
    tagBodyListData table_;
};

TEST_F(BodySeriesList, FillsHeaderAndRowsAndEndsAtAMissingBodyList) {
    Read("<Series>\r\n\tBodySeries=\" ZT1,ZT2,A,,B,ZT3 \"\r\n"
         "\t<ZT1>\r\n\t\tBodyName=\"ZT100, ZT101\"\r\n\t</ZT1>\r\n"
         "\t<ZT2>\r\n\t\tBodyName=\"ZT200\"\r\n\t</ZT2>\r\n</Series>\r\n");
    // Items are not trimmed; an empty item ends the split and the rest becomes one item.
    EXPECT_EQ(Texts(table_.Header), (std::vector<std::string>{"ZT1", "ZT2", "A", ",B,ZT3"}));
    EXPECT_EQ(Row(0), (std::vector<std::string>{"ZT100", " ZT101"}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"ZT200"}));
    // A has no element: the load ends there, the rows before it stay.
    EXPECT_TRUE(Row(2).empty());

    // A stored path with '\\' separators reads the same file.
    std::string stored = path_;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    C_BodySeriesListReader::LoadBodySeriesList(stored.c_str(), &table_);
    EXPECT_EQ(Texts(table_.Header), (std::vector<std::string>{"ZT1", "ZT2", "A", ",B,ZT3"}));

    // A missing file empties the table.
    C_BodySeriesListReader::LoadBodySeriesList((folder_ / "none.xml").c_str(), &table_);
    EXPECT_EQ(table_.GetHeaderCount(), 0);
    EXPECT_TRUE(Row(0).empty());
}

TEST_F(BodySeriesList, KeepsAtMost255SeriesAndNoPathThroughAName) {
    std::string names;
    std::string elements;
    for (int i = 0; i < 300; ++i) {
        names.append(i ? "," : "").append("S").append(std::to_string(i));
        elements += "<S" + std::to_string(i) + ">BodyName=\"B" + std::to_string(i) + "\"</S" + std::to_string(i) + ">\n";
    }
    Read("<Series>\nBodySeries=\"" + names + "\"\n" + elements + "</Series>\n");
    ASSERT_EQ(table_.GetHeaderCount(), 255);
    EXPECT_EQ(std::string(table_.Header.GetAt(254).GetString()), "S254");
    EXPECT_EQ(Row(254), std::vector<std::string>{"B254"});
    EXPECT_TRUE(Row(255).empty());

    // A name that would walk into another element selects nothing.
    Read("<Series>BodySeries=\"X\\Y,Y\"<X><Y>BodyName=\"inner\"</Y></X><Y>BodyName=\"y\"</Y></Series>");
    EXPECT_EQ(table_.GetHeaderCount(), 2);
    EXPECT_TRUE(Row(0).empty());
    EXPECT_TRUE(Row(1).empty());
}

}  // namespace
