/*
 * Checks XML nodes through their interface: path selection, typed reads and writes, lists, dates,
 * binary text, the child list, parent links, and the stand-alone null node. Nodes come from Parse,
 * which reads a text, or from Value, which makes a single value node, and are put in Held for the
 * length of a test. Most tests run tables of inputs and expected results, with the input as trace
 * or message. Out variables often start with a value that the call must replace, so that a call
 * which writes nothing is noticed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "foundation/runtime/QVErrorInfo.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/xml/DummyXmlNode.h"
#include "foundation/xml/QVXmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "foundation/xml/tests/XmlTestSupport.h"

namespace {

using namespace foundation;
using namespace xml_test;

constexpr uint32_t kInvalid = 0x80070057;

// Hands the node's reference to the caller, who puts it in a Held. A text that does not parse
// fails the test here and gives null.
IQVXmlNode* Parse(const char* text) {
    IQVXmlNode* node = nullptr;
    EXPECT_EQ(CreateXmlNodeFromString(text, &node), 0u) << text;
    return node;
}

// A value node with the text, detached.
IQVXmlNode* Value(const char* text) {
    // InsertChild with 0xFFFFFFFF appends and hands out a reference of its own, which is why the
    // value outlives the release of its element.
    IQVXmlNode* root = nullptr;
    CreateXmlElement("r", &root);
    IQVXmlNode* value = nullptr;
    root->InsertChild(0xFFFFFFFF, "v", text, &value);
    root->Release();
    return value;
}

// Takes null so that a selection that found nothing can be compared by name too; TextOf needs a
// real node.
std::string NameOf(IQVXmlNode* node) {
    return node != nullptr ? node->GetNamePtr() : "(none)";
}

std::string TextOf(IQVXmlNode* node) {
    return node->GetTextPtr();
}

TEST(XmlNodeTest, SelectsNodesByPath) {
    Held<IQVXmlNode> root(Parse("<root><A><B>v=\"1\"</B></A><C></C></root>"));
    // One trailing separator is accepted, but a leading or doubled one finds nothing. A number in
    // brackets is an index from 0, also in hexadecimal, and [TRUE] counts as 1, so both [0x1] and
    // [TRUE] give C. Names are case-sensitive, ".." stops at the top, and a value has nothing
    // below it.
    const struct {
        const char* path;
        const char* selected;
    } cases[] = {
        {".", "root"},        {".\\A\\B", "B"},  {"A/B/", "B"},
        {"A\\\\B", "(none)"}, {"A\\[0]", "B"},   {"A\\[1]", "(none)"},
        {"[0x1]", "C"},       {"[TRUE]", "C"},   {"..", "(none)"},
        {"A\\..", "root"},    {"\\A", "(none)"}, {"a", "(none)"},
        {"", "(none)"},       {"A\\B\\v", "v"},  {"A\\B\\v\\x", "(none)"},
    };
    for (const auto& c : cases) {
        Held<IQVXmlNode> found;
        const uint32_t result = root->SelectNode(c.path, found.out());
        EXPECT_EQ(NameOf(found.get()), c.selected) << c.path;
        EXPECT_EQ(result, found.get() != nullptr ? 0u : 0xA00104B1u) << c.path;
        // HasNode succeeds either way and answers through exists; the 7 shows whether it was
        // written at all.
        int exists = 7;
        EXPECT_EQ(root->HasNode(c.path, &exists), 0u);
        EXPECT_EQ(exists, found.get() != nullptr ? 1 : 0) << c.path;
    }
    EXPECT_EQ(root->SelectNode("A", nullptr), 0u) << "a test without taking the node";
    EXPECT_EQ(root->SelectNode(nullptr, nullptr), kInvalid);

    Held<IQVXmlNode> b;
    ASSERT_EQ(root->SelectNode("A/B", b.out()), 0u);
    char path[32];
    uint32_t length = sizeof(path);
    EXPECT_EQ(b->GetPath(path, &length), 0u);
    // The path comes back with backslashes and starting at the top element, though the node was
    // selected with a forward slash from below it.
    EXPECT_STREQ(path, "root\\A\\B");
}

TEST(XmlNodeTest, ReadsValuesByType) {
    const GUID id{0xF028D0D2, 0xB848, 0x47C8, {0x9C, 0xB6, 0x1D, 0x77, 0xBC, 0xEA, 0xF3, 0xAA}};
    using Check = std::function<void(IQVXmlNode*)>;
    // The second argument of the getters is a default. The cases tell apart when it is used, when
    // unusable text becomes 0, and what happens to numbers too large for the type.
    const struct {
        const char* text;
        Check check;
    } cases[] = {
        {"0x1F",
         [](IQVXmlNode* n) {
             int8_t v = 0;
             n->GetInt8(&v, 7);
             EXPECT_EQ(v, 31);
         }},
        {"",
         [](IQVXmlNode* n) {
             int8_t v = 0;
             n->GetInt8(&v, 7);
             // Empty text is what brings in the default for a number.
             EXPECT_EQ(v, 7);
         }},
        {"300",
         [](IQVXmlNode* n) {
             int8_t v = 0;
             n->GetInt8(&v, 7);
             // The number is cut to its low eight bits: 300 - 256 = 44.
             EXPECT_EQ(v, 44);
         }},
        {"-1",
         [](IQVXmlNode* n) {
             uint16_t v = 0;
             n->GetUInt16(&v, 7);
             // The sign is accepted for an unsigned type, and -1 keeps its low 16 bits.
             EXPECT_EQ(v, 0xFFFF);
         }},
        {"TRUE",
         [](IQVXmlNode* n) {
             int32_t v = 5;
             n->GetInt32(&v, 7);
             // Text that is no number reads as 0, not as the default 7. The list getter further
             // down does know such words.
             EXPECT_EQ(v, 0);
         }},
        {"99999999999",
         [](IQVXmlNode* n) {
             uint32_t v = 0;
             n->GetUInt32(&v, 7);
             // Too large for 32 bits, the number stops at the maximum; plain cutting would have
             // given 0x4876E7FF.
             EXPECT_EQ(v, 0xFFFFFFFFu);
         }},
        {"0XFF",
         [](IQVXmlNode* n) {
             uint32_t v = 0;
             n->GetULong(&v, 7);
             EXPECT_EQ(v, 255u);
         }},
        {" \t-9223372036854775808",
         [](IQVXmlNode* n) {
             int64_t v = 0;
             n->GetInt64(&v, 7);
             EXPECT_EQ(v, INT64_MIN);
         }},
        {"18446744073709551615",
         [](IQVXmlNode* n) {
             uint64_t v = 0;
             n->GetUInt64(&v, 7);
             EXPECT_EQ(v, UINT64_MAX);
         }},
        {"0xffffffffffffffff",
         [](IQVXmlNode* n) {
             uint64_t v = 0;
             n->GetHex64(&v, 7);
             EXPECT_EQ(v, UINT64_MAX);
         }},
        {"-1",
         [](IQVXmlNode* n) {
             uint64_t v = 0;
             n->GetHex64(&v, 7);
             // Without the 0x prefix the result has 32 set bits, not the 64 that the prefixed text
             // in the case before gives.
             EXPECT_EQ(v, 0xFFFFFFFFu);
         }},
        {"1.5",
         [](IQVXmlNode* n) {
             float v = 0;
             n->GetFloat(&v, 7);
             EXPECT_EQ(v, 1.5f);
         }},
        {"  +2.25e1",
         [](IQVXmlNode* n) {
             double v = 0;
             n->GetDouble(&v, 7);
             EXPECT_EQ(v, 22.5);
         }},
        {"abc",
         [](IQVXmlNode* n) {
             double v = 1;
             n->GetDouble(&v, 7);
             // As with the integers, text without a number gives 0 and not the default.
             EXPECT_EQ(v, 0.0);
         }},
        {" {F028D0D2-B848-47C8-9CB6-1D77BCEAF3AA}",
         [id](IQVXmlNode* n) {
             GUID v;
             EXPECT_EQ(n->GetGuid(&v, GUID{}), 0u);
             EXPECT_EQ(v, id);
         }},
        {"  ",
         [id](IQVXmlNode* n) {
             GUID v = id;
             EXPECT_EQ(n->GetGuid(&v, id), 0u);
             // Blank text gives the null identifier even though a default was passed, unlike empty
             // text for a number.
             EXPECT_EQ(v, GUID{});
         }},
        {"junk",
         [id](IQVXmlNode* n) {
             GUID v;
             // Text that is neither blank nor an identifier is an error; the default does not hide
             // it.
             EXPECT_EQ(n->GetGuid(&v, id), 0xA00104B4u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Held<IQVXmlNode> node(Value(c.text));
        c.check(node.get());
    }
}

TEST(XmlNodeTest, WritesValuesByTypeAndReadsThemBack) {
    const GUID id{0x0B031DF0, 0xAD75, 0x409D, {0x97, 0xB6, 0xC2, 0x54, 0x39, 0x56, 0x1D, 0x64}};
    using Step = std::function<uint32_t(IQVXmlNode*)>;
    using Check = std::function<bool(IQVXmlNode*)>;
    // Each case sets a value, compares the exact text and reads it back with the matching getter.
    // A second argument of 1 on the integer setters asks for hexadecimal. SetInt8(-1, 1) writes
    // the 32-bit form 0xFFFFFFFF, which reads back as -1 when cut to eight bits. SetHex64 writes
    // lower-case digits, the others upper-case; floats get five decimals and doubles eight,
    // without an exponent even for 1e20.
    const struct {
        Step set;
        const char* text;
        Check readBack;
    } cases[] = {
        {[](IQVXmlNode* n) { return n->SetInt8(-1, 1); }, "0xFFFFFFFF",
         [](IQVXmlNode* n) {
             int8_t v = 0;
             n->GetInt8(&v, 0);
             return v == -1;
         }},
        {[](IQVXmlNode* n) { return n->SetUInt8(255, 1); }, "0xFF",
         [](IQVXmlNode* n) {
             uint8_t v = 0;
             n->GetUInt8(&v, 0);
             return v == 255;
         }},
        {[](IQVXmlNode* n) { return n->SetInt16(-300, 0); }, "-300",
         [](IQVXmlNode* n) {
             int16_t v = 0;
             n->GetInt16(&v, 0);
             return v == -300;
         }},
        {[](IQVXmlNode* n) { return n->SetInt32(INT32_MIN, 0); }, "-2147483648",
         [](IQVXmlNode* n) {
             int32_t v = 0;
             n->GetInt32(&v, 0);
             return v == INT32_MIN;
         }},
        {[](IQVXmlNode* n) { return n->SetUInt32(0xDEADBEEF, 1); }, "0xDEADBEEF",
         [](IQVXmlNode* n) {
             uint32_t v = 0;
             n->GetUInt32(&v, 0);
             return v == 0xDEADBEEF;
         }},
        {[](IQVXmlNode* n) { return n->SetULong(4000000000u, 0); }, "4000000000",
         [](IQVXmlNode* n) {
             uint32_t v = 0;
             n->GetULong(&v, 0);
             return v == 4000000000u;
         }},
        {[](IQVXmlNode* n) { return n->SetInt64(INT64_MIN); }, "-9223372036854775808",
         [](IQVXmlNode* n) {
             int64_t v = 0;
             n->GetInt64(&v, 0);
             return v == INT64_MIN;
         }},
        {[](IQVXmlNode* n) { return n->SetUInt64(UINT64_MAX); }, "18446744073709551615",
         [](IQVXmlNode* n) {
             uint64_t v = 0;
             n->GetUInt64(&v, 0);
             return v == UINT64_MAX;
         }},
        {[](IQVXmlNode* n) { return n->SetHex64(0xABCDEF0123ull); }, "0xabcdef0123",
         [](IQVXmlNode* n) {
             uint64_t v = 0;
             n->GetHex64(&v, 0);
             return v == 0xABCDEF0123ull;
         }},
        {[](IQVXmlNode* n) { return n->SetHex64(0); }, "0x0",
         [](IQVXmlNode* n) {
             // The variable and the default are both 1, so a result of 0 must come from the text.
             uint64_t v = 1;
             n->GetHex64(&v, 1);
             return v == 0;
         }},
        {[](IQVXmlNode* n) { return n->SetFloat(1.5f); }, "1.50000",
         [](IQVXmlNode* n) {
             float v = 0;
             n->GetFloat(&v, 0);
             return v == 1.5f;
         }},
        {[](IQVXmlNode* n) { return n->SetDouble(-0.125); }, "-0.12500000",
         [](IQVXmlNode* n) {
             double v = 0;
             n->GetDouble(&v, 0);
             return v == -0.125;
         }},
        {[](IQVXmlNode* n) { return n->SetDouble(1e20); }, "100000000000000000000.00000000",
         [](IQVXmlNode* n) {
             double v = 0;
             n->GetDouble(&v, 0);
             return v == 1e20;
         }},
        {[id](IQVXmlNode* n) { return n->SetGuid(id); }, "{0B031DF0-AD75-409D-97B6-C25439561D64}",
         [id](IQVXmlNode* n) {
             GUID v;
             n->GetGuid(&v, GUID{});
             return v == id;
         }},
        {[](IQVXmlNode* n) {
             const uint8_t b[] = {0x01, 0xFE};
             return n->SetBinary(b, 2);
         },
         "01FE",
         [](IQVXmlNode* n) {
             uint8_t b[2] = {};
             uint32_t c = 2;
             n->GetBinary(b, &c);
             return c == 2 && b[0] == 1 && b[1] == 0xFE;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The node starts with other text, which shows that a setter replaces it rather than adds
        // to it.
        Held<IQVXmlNode> node(Value("old"));
        EXPECT_EQ(c.set(node.get()), 0u);
        EXPECT_EQ(TextOf(node.get()), c.text);
        EXPECT_TRUE(c.readBack(node.get()));
    }
}

TEST(XmlNodeTest, ListsOfValues) {
    Held<IQVXmlNode> node(Value(""));
    // In these lists of two, the 32-bit, 8-bit and double setters end each item with a semicolon,
    // while the 64-bit ones put it between items. Readers have to accept both forms.
    const int32_t two[] = {1, 2};
    EXPECT_EQ(node->SetInt32Array(two, 2, 0), 0u);
    EXPECT_EQ(TextOf(node.get()), "1;2;");
    int32_t read[4] = {};
    uint32_t count = 4;
    EXPECT_EQ(node->GetInt32Array(read, &count, 9), 0u);
    EXPECT_EQ(count, 2u);
    // count goes in as the room and comes back as the number of items found; the rest of the room
    // is filled with the default 9.
    EXPECT_EQ(std::vector<int32_t>(read, read + 4), (std::vector<int32_t>{1, 2, 9, 9}));

    const int64_t wide[] = {1, 2};
    EXPECT_EQ(node->SetInt64Array(wide, 2), 0u);
    EXPECT_EQ(TextOf(node.get()), "1;2");
    int64_t wideRead[2] = {};
    count = 2;
    EXPECT_EQ(node->GetInt64Array(wideRead, &count, 9), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(wideRead[1], 2);

    const uint64_t hex[] = {1, 255};
    node->SetHex64Array(hex, 2);
    EXPECT_EQ(TextOf(node.get()), "0x1;0xff");
    const uint8_t bytes[] = {10, 255};
    node->SetUInt8Array(bytes, 2, 1);
    EXPECT_EQ(TextOf(node.get()), "0xA;0xFF;");
    const double reals[] = {0.5, 2};
    node->SetDoubleArray(reals, 2);
    EXPECT_EQ(TextOf(node.get()), "0.50000000;2.00000000;");
    // A list of one is written as a plain value without a separator, so it has the form a single
    // setter would give.
    node->SetInt32Array(two, 1, 0);
    EXPECT_EQ(TextOf(node.get()), "1");
    node->SetInt32Array(two, 0, 0);
    EXPECT_EQ(TextOf(node.get()), "");
    // A null pointer is refused even with a count of 0, whereas a real pointer with 0 clears the
    // text.
    EXPECT_EQ(node->SetInt32Array(nullptr, 0, 0), kInvalid);

    // Semicolon, comma, bar, tilde and star all separate items, and blanks around an item are
    // ignored. An empty item between two separators counts as 0, so "1;;3" gives 1, 0, 3. Empty
    // text still gives one item of 0, with the default in the room left. Items beyond the room are
    // left out without an error, so "7~8*9" with room for two gives 7 and 8.
    const struct {
        const char* text;
        uint32_t room;
        std::vector<int32_t> values;
        uint32_t count;
    } lists[] = {
        {"TRUE, yes ,False|0x10", 4, {1, 1, 0, 16}, 4},
        {"1;;3", 3, {1, 0, 3}, 3},
        {"5;6", 1, {5}, 1},  // one value: the whole text is converted
        {"", 2, {0, -1}, 1},
        {"7~8*9", 2, {7, 8}, 2},
    };
    for (const auto& l : lists) {
        node->SetText(l.text);
        // Filled with 42, which is neither an expected value nor the default -1, so a slot the
        // call skipped would show.
        std::vector<int32_t> got(l.room, 42);
        uint32_t n = l.room;
        EXPECT_EQ(node->GetInt32Array(got.data(), &n, -1), 0u);
        EXPECT_EQ(n, l.count) << l.text;
        EXPECT_EQ(got, l.values) << l.text;
    }

    node->SetText("1.5; 2.25;");
    float floats[3] = {};
    count = 3;
    node->GetFloatArray(floats, &count, 8);
    // The separator at the end does not start a third item; the last slot gets the default 8.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(floats[1], 2.25f);
    EXPECT_EQ(floats[2], 8.0f);
}

TEST(XmlNodeTest, ListsOfIdentifiers) {
    const GUID a{0xF028D0D2, 0xB848, 0x47C8, {0x9C, 0xB6, 0x1D, 0x77, 0xBC, 0xEA, 0xF3, 0xAA}};
    const GUID b{0x0B031DF0, 0xAD75, 0x409D, {0x97, 0xB6, 0xC2, 0x54, 0x39, 0x56, 0x1D, 0x64}};
    Held<IQVXmlNode> node(Value(""));
    const GUID ids[] = {a, b};
    node->SetGuidArray(ids, 2);
    EXPECT_EQ(TextOf(node.get()),
              "{F028D0D2-B848-47C8-9CB6-1D77BCEAF3AA};{0B031DF0-AD75-409D-97B6-C25439561D64};");
    GUID read[3] = {};
    uint32_t count = 3;
    EXPECT_EQ(node->GetGuidArray(read, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(read[1], b);
    // With room for one, the second identifier is dropped and the call still succeeds.
    count = 1;
    EXPECT_EQ(node->GetGuidArray(read, &count), 0u);
    EXPECT_EQ(count, 1u);

    // The second item is far longer than an identifier. That has its own code, 0xA0010015, and the
    // count goes to 0 although the first item was good.
    node->SetText((std::string("{F028D0D2-B848-47C8-9CB6-1D77BCEAF3AA};") + std::string(63, 'x')).c_str());
    count = 3;
    EXPECT_EQ(node->GetGuidArray(read, &count), 0xA0010015u);
    EXPECT_EQ(count, 0u);
    node->SetText("{nope}");
    count = 3;
    EXPECT_EQ(node->GetGuidArray(read, &count), 0xA00104B4u);
    EXPECT_EQ(count, 0u);
    // Separators and blanks alone hold no item, so the result is an empty list, not an error.
    node->SetText(" ;, ");
    count = 3;
    EXPECT_EQ(node->GetGuidArray(read, &count), 0u);
    EXPECT_EQ(count, 0u);
}

TEST(XmlNodeTest, DatesAndBinaryTexts) {
    struct tm local {};
    // struct tm counts years from 1900 and months from 0, so this is 29 February 2024, a leap day.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 29;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 30;
    // A negative value lets mktime work out whether summer time applies, so the test does not
    // depend on the machine's zone.
    local.tm_isdst = -1;
    const int64_t when = mktime(&local);
    Held<IQVXmlNode> node(Value(""));
    // Parts left out of the text read back as zero. 55 is 119 less 64, and the seconds go with it,
    // so the time returns 30 seconds earlier. 7 leaves just the date, which reads back as local
    // midnight, 13 * 3600 + 45 * 60 + 30 = 49530 seconds earlier; this needs a day without a clock
    // change before 13:45.
    const struct {
        uint32_t mask;
        const char* text;
        int64_t readBack;
    } cases[] = {
        {119, "2024-2-29 13:45:30", when},
        {55, "2024-2-29 13:45", when - 30},
        {7, "2024-2-29", when - (13 * 3600 + 45 * 60 + 30)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(node->SetDateTime(when, c.mask), 0u);
        EXPECT_EQ(TextOf(node.get()), c.text);
        int64_t read = 0;
        EXPECT_EQ(node->GetDateTime(&read, 1), 0u);
        EXPECT_EQ(read, c.readBack) << c.text;
    }
    // A mask that fits no supported form succeeds but leaves the text empty, and the read after it
    // then gives its default.
    EXPECT_EQ(node->SetDateTime(when, 99), 0u);
    EXPECT_EQ(TextOf(node.get()), "");
    int64_t read = 0;
    node->GetDateTime(&read, 12345);
    EXPECT_EQ(read, 12345);
    // Time 0 is refused, even with a mask that worked above.
    EXPECT_EQ(node->SetDateTime(0, 119), kInvalid);

    // Three digits need two bytes: pairs are taken from the left, so ABC gives 0xAB and the lone C
    // becomes 0x0C. The first call passes no buffer and learns the size, which the second then
    // uses as its room.
    node->SetText("ABC");
    uint32_t count = 0;
    EXPECT_EQ(node->GetBinary(nullptr, &count), 0u);
    EXPECT_EQ(count, 2u);
    uint8_t bytes[2] = {};
    EXPECT_EQ(node->GetBinary(bytes, &count), 0u);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[1], 0x0C);
}

TEST(XmlNodeTest, ChildrenAndKinds) {
    Held<IQVXmlNode> root;
    ASSERT_EQ(CreateXmlElement("root", root.out()), 0u);
    // The order of the calls builds the list step by step: b, then a before it, then c at index 2,
    // then a second b at the end. A null text makes an element, and a given text makes a value.
    EXPECT_EQ(root->InsertChild(0, "b", "2", nullptr), 0u);
    EXPECT_EQ(root->InsertChild(0, "a", nullptr, nullptr), 0u);
    EXPECT_EQ(root->InsertChild(2, "c", "3", nullptr), 0u) << "an index equal to the count appends";
    EXPECT_EQ(root->InsertChild(0xFFFFFFFF, "b", "4", nullptr), 0u);
    EXPECT_EQ(root->InsertChild(9, "x", nullptr, nullptr), kInvalid);
    EXPECT_EQ(root->InsertChild(0, "", nullptr, nullptr), kInvalid);
    // ToTag belongs to the class and not to the interface, hence the cast; it holds because
    // CreateXmlElement made the node.
    EXPECT_EQ(Written(*static_cast<CXmlNode*>(root.get())->ToTag()),
              Lines("<root>|\t<a>|\t</a>|\tb=\"2\"|\tc=\"3\"|\tb=\"4\"|</root>|"));

    // The index is both the start of the search and its result. Starting at 2 skips the b at index
    // 1 and finds the one at 3; starting past the last child finds nothing and sets the index to
    // 0xFFFFFFFF.
    uint32_t index = 2;
    Held<IQVXmlNode> found;
    EXPECT_EQ(root->FindChild(&index, "b", found.out()), 0u);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(TextOf(found.get()), "4");
    index = 4;
    EXPECT_EQ(root->FindChild(&index, "b", found.out()), 0xA0010003u);
    EXPECT_EQ(index, 0xFFFFFFFFu);

    // Operations of the other kind.
    Held<IQVXmlNode> value;
    ASSERT_EQ(root->GetChild(1, value.out()), 0u);
    // A value has no child list and an element has no text, so each refuses the other's operations
    // with 0xA00104B3.
    EXPECT_EQ(value->InsertChild(0, "x", nullptr, nullptr), 0xA00104B3u);
    EXPECT_EQ(value->GetChild(0, found.out()), 0xA00104B3u);
    int32_t number = 0;
    EXPECT_EQ(root->GetInt32(&number, 0), 0xA00104B3u);
    char text[8];
    uint32_t length = sizeof(text);
    EXPECT_EQ(root->GetText(text, &length), 0xA00104B3u);
    EXPECT_EQ(root->GetChild(4, found.out()), kInvalid);

    uint32_t removed = 0;
    EXPECT_EQ(root->RemoveChildrenByName("b", &removed), 0u);
    EXPECT_EQ(removed, 2u);
    // The first b is still held here, so the node lives on without a parent after its removal from
    // the list.
    EXPECT_EQ(root->RemoveChild(value.get()), 0xA001000Au) << "already removed";
    IQVXmlNode* parent = nullptr;
    EXPECT_EQ(value->GetParent(&parent), 0xA0010013u);
    EXPECT_EQ(parent, nullptr);
    // Two children remain, a and c. Index 2 equals the count, which is valid for inserting but not
    // for removing.
    EXPECT_EQ(root->RemoveChildAt(2), kInvalid);
    uint32_t children = 0;
    root->GetChildCount(&children);
    EXPECT_EQ(children, 2u);
    EXPECT_EQ(root->RemoveAllChildren(), 0u);
    root->GetChildCount(&children);
    EXPECT_EQ(children, 0u);
}

TEST(XmlNodeTest, ParentPointersNeverOutliveTheParent) {
    // Declared outside the block so that both nodes outlive the parent that the block releases.
    Held<IQVXmlNode> copy;
    Held<IQVXmlNode> adopted;
    ASSERT_EQ(CreateXmlElement("loose", adopted.out()), 0u);
    {
        Held<IQVXmlNode> root(Parse("<root><a>v='1'</a></root>"));
        Held<IQVXmlNode> a;
        ASSERT_EQ(root->SelectNode("a", a.out()), 0u);
        ASSERT_EQ(a->Clone(copy.out()), 0u);
        Held<IQVXmlNode> parent;
        EXPECT_EQ(copy->GetParent(parent.out()), 0u);
        EXPECT_EQ(parent.get(), root.get()) << "a copy has the same parent";
        uint32_t children = 0;
        root->GetChildCount(&children);
        EXPECT_EQ(children, 1u) << "but is not in its list";
        // The second way to get a parent link, set directly rather than taken over by cloning;
        // both are tested again after the parent has gone.
        EXPECT_EQ(adopted->SetParent(root.get()), 0u);
        // A node cannot become its own ancestor.
        EXPECT_EQ(root->SetParent(a.get()), kInvalid);
        // Inserting is held to the same rule as SetParent, for an ancestor as well as for the node
        // itself. A cycle would leave nodes holding one another and path walks without an end.
        EXPECT_EQ(a->InsertChildNode(0, root.get()), kInvalid);
        EXPECT_EQ(a->InsertChildNode(0, a.get()), kInvalid);
    }
    // Starts as a non-null value that must not be used, so the null below can only come from the
    // call.
    IQVXmlNode* parent = reinterpret_cast<IQVXmlNode*>(1);
    EXPECT_EQ(copy->GetParent(&parent), 0xA0010013u);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(adopted->GetParent(&parent), 0xA0010013u);
    Held<IQVXmlNode> v;
    EXPECT_EQ(copy->SelectNode("v", v.out()), 0u) << "the copy is deep";
}

TEST(XmlNodeTest, NodesMoveBetweenTreesAndStrings) {
    Held<IQVXmlNode> root(Parse("<root></root>"));
    Held<IQVXmlNode> part(Parse("<part>x=\"1\"</part>"));
    // The same node object goes into the tree, not a copy: the part held here reports root as its
    // parent.
    EXPECT_EQ(root->InsertChildNode(0xFFFFFFFF, part.get()), 0u);
    Held<IQVXmlNode> parent;
    EXPECT_EQ(part->GetParent(parent.out()), 0u);
    EXPECT_EQ(parent.get(), root.get());
    EXPECT_EQ(root->InsertChildNode(0, GetDummyXmlNode()), 0x80004002u) << "only nodes of this library";

    // Missing steps on the way become elements and the last one becomes an empty value, as the
    // text expected below shows. The second call uses the other separator and finds everything
    // already there.
    EXPECT_EQ(root->CreateNodePath("part/deep/leaf"), 0u);
    EXPECT_EQ(root->CreateNodePath("part\\deep\\leaf"), 0u) << "nothing is made twice";
    EXPECT_EQ(root->CreateNodePath("part/.."), 0xA00104B1u);
    EXPECT_EQ(root->CreateNodePath("../q"), 0xA00104B1u);
    EXPECT_EQ(root->CreateNodePath("part/x/y"), 0xA00104B3u) << "x is a value";

    // Asking without a buffer gives the needed length with the terminating NUL included, hence the
    // + 1. The text is then compared through c_str() because the string itself also holds that
    // NUL.
    uint32_t length = 0;
    EXPECT_EQ(root->GetXmlString(nullptr, &length), 0u);
    const std::string expected =
        Lines("<root>|\t<part>|\t\tx=\"1\"|\t\t<deep>|\t\t\tleaf=\"\"|\t\t</deep>|\t</part>|</root>|");
    EXPECT_EQ(length, expected.size() + 1);
    std::string text(length, '\0');
    EXPECT_EQ(root->GetXmlString(text.data(), &length), 0u);
    EXPECT_EQ(text.c_str(), expected);
    char small[4];
    length = sizeof(small);
    // A buffer that is too small is an error with its own code, not a shortened text.
    EXPECT_EQ(root->GetXmlString(small, &length), 0xA0010014u);

    // Loading a text replaces name, kind and children.
    Held<IQVXmlNode> value(Value("v"));
    // The object stays the same while its content changes: a value node named v becomes an element
    // named n.
    EXPECT_EQ(value->LoadXmlString("<n>a='1'</n>"), 0u);
    uint32_t kind = 9;
    value->GetType(&kind);
    EXPECT_EQ(kind, kXmlElement);
    EXPECT_EQ(NameOf(value.get()), "n");
    // A lone value line has no element to load, so it is refused just as it is for a whole file.
    EXPECT_EQ(value->LoadXmlString("a='1'"), 0xA00104B4u);
}

TEST(XmlNodeTest, InterfacesAndTheNullNode) {
    Held<IQVXmlNode> node(Parse("<n></n>"));
    void* out = nullptr;
    EXPECT_EQ(node->QueryInterface(IID_IQVErrorInfo, &out), 0u);
    // The node does not answer for error information itself; the query leads to the object that
    // GetErrorInfoObject returns.
    EXPECT_EQ(out, GetErrorInfoObject());
    static_cast<IUnknown*>(out)->Release();
    const GUID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(node->QueryInterface(unknown, &out), 0x80004002u);
    EXPECT_EQ(node->QueryInterface(IID_IQVXmlNode, &out), 0u);
    EXPECT_EQ(out, node.get());
    // Gives back the reference the query added; the node stays alive through the Held.
    node->Release();

    // The null node is one shared object whose count stays at 1, so AddRef and Release do not
    // affect its life. The operations tried here fail with 0x80004005 whatever the arguments,
    // while the name is an empty string rather than null, so it can be read without a check.
    IQVXmlNode* null = GetDummyXmlNode();
    EXPECT_EQ(null, GetDummyXmlNode());
    EXPECT_EQ(null->AddRef(), 1u);
    EXPECT_EQ(null->Release(), 1u);
    uint32_t kind = 0;
    EXPECT_EQ(null->GetType(&kind), 0x80004005u);
    EXPECT_EQ(null->SelectNode(".", nullptr), 0x80004005u);
    EXPECT_EQ(null->SetDouble(1.0), 0x80004005u);
    EXPECT_EQ(null->SetGuidArray(nullptr, 0), 0x80004005u);
    EXPECT_STREQ(null->GetNamePtr(), "");
}

}  // namespace
