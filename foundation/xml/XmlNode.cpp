/*
 * Implements the node of an in-memory XML tree, which is either an element with an ordered list of
 * children or a value that holds text. Numbers, dates, identifiers and bytes are kept as that
 * text: a setter formats into it and a getter parses it again at each call, with small codec types
 * supplying the two directions. A parent owns one reference for each entry of its child list,
 * while the pointer from child to parent is uncounted and mirrored in the parent's m_namedBy, so
 * that it can be cleared when the parent goes. Reading XML turns a tree of CXmlTag objects into
 * nodes, and writing builds such a tree from the nodes first. Methods return result codes, and the
 * kind of the node decides which of them apply.
 */
#include "foundation/xml/XmlNode.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <type_traits>

#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/GuidArray.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/runtime/RuntimeText.h"
#include "foundation/xml/XmlTagParser.h"
#include "foundation/xml/XmlTagWriter.h"

namespace foundation {

namespace {

// Characters that end a piece in a value list and a field in a date. Neither '-' nor the blank is
// among them, so "-1;-2" splits into two negative numbers; ParseDateTime adds both for itself.
constexpr const char* kArraySeparators = ",;:*~/\\|";

// Leaves the code in the thread's last error as well as returning it. The wrong-kind and not-found
// results in this code are returned without that step.
uint32_t InvalidArg() {
    SetThreadLastError(kQVResultInvalidArg);
    return kQVResultInvalidArg;
}

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

const char* SkipBlanks(const char* text) {
    while (IsBlankOrTab(*text)) {
        ++text;
    }
    return text;
}

// Tells the words from numbers for SmallInteger::Parse, whatever their case. The whole text has to
// match, so "TRUE " with a blank behind it is not a word here.
bool IsWord(const char* text) {
    return strcasecmp(text, "TRUE") == 0 || strcasecmp(text, "YES") == 0 || strcasecmp(text, "FALSE") == 0;
}

// "0x" (or "0X") and hexadecimal digits, else a decimal number with its sign, saturated.
uint64_t ParseUnsigned64(const char* text) {
    text = SkipBlanks(text);
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // The digits behind "0x" are left to the signed parser and its result is taken over bit
        // for bit.
        return static_cast<uint64_t>(rt::ParseInt64Text(text));
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const auto digit = static_cast<uint64_t>(*text - '0');
        // Tests before multiplying, because unsigned overflow would wrap unnoticed. With value
        // 1844674407370955161 a digit 5 still fits and gives exactly the maximum, while a digit 6
        // makes the limit 1844674407370955160 and the result saturates.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return std::numeric_limits<uint64_t>::max();
        }
        value = value * 10 + digit;
    }
    // A minus sign wraps modulo 2^64, so "-1" reads as 18446744073709551615. A text without digits
    // gives 0, and whatever follows the digits is ignored.
    return negative ? 0 - value : value;
}

// Uses from_chars because it ignores the locale, so the decimal mark is a point everywhere. It
// accepts neither leading white space nor '+', hence the skipping beforehand. Text that is no
// number, or a number out of range, gives 0.0; characters behind a valid number are ignored.
double ParseReal(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    if (*text == '+') {
        ++text;
    }
    double value = 0.0;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    return result.ec == std::errc() ? value : 0.0;
}

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
    // Room for the longest integer printed here, 20 characters for a 64-bit decimal. A longer
    // result would be cut, not overrun the buffer, which is why reals are formatted elsewhere.
    char buffer[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// The integers of 8, 16 and 32 bits: "0x" texts are hexadecimal, others decimal, converted as
// unsigned 32-bit and cut to the width; pieces of a list also take TRUE, YES and FALSE.
template <typename T>
struct SmallInteger {
    // Read by SetMany: true puts ';' behind the last value of a list too, false puts it between
    // values only.
    static constexpr bool kEveryValueEnds = true;
    // A single value spelled as a word reads as 0, whereas ParsePiece hands the same word to
    // ParseInt32Text. The cast keeps the low bits, so 300 read into 8 unsigned bits becomes 44.
    static T Parse(const char* text) { return static_cast<T>(IsWord(text) ? 0 : rt::ParseInt32Text(text)); }
    static T ParsePiece(const std::string& piece) {
        return static_cast<T>(rt::ParseInt32Text(piece.c_str()));
    }
    static std::string Format(T value, bool hex) {
        if (hex) {
            // Widening to 64 bits first extends the sign, so an int8_t of -1 is written as
            // "0xFFFFFFFF" and not "0xFF". An unsigned 255 stays "0xFF". Cutting the parsed value
            // to the width restores the original in both cases.
            return Printed("0x%X", static_cast<uint32_t>(static_cast<int64_t>(value)));
        }
        if constexpr (std::is_signed_v<T>) {
            return Printed("%d", static_cast<int32_t>(value));
        } else {
            return Printed("%u", static_cast<uint32_t>(value));
        }
    }
};

// 64-bit decimal texts; ';' only between the values of a list.
template <typename T>
struct Decimal64 {
    static constexpr bool kEveryValueEnds = false;
    static T Parse(const char* text) {
        if constexpr (std::is_signed_v<T>) {
            return rt::ParseInt64Text(text);
        } else {
            // Read as unsigned, so that every value the setter writes reads back.
            return ParseUnsigned64(text);
        }
    }
    static T ParsePiece(const std::string& piece) { return Parse(piece.c_str()); }
    static std::string Format(T value, bool) {
        if constexpr (std::is_signed_v<T>) {
            return Printed("%" PRId64, value);
        } else {
            return Printed("%" PRIu64, value);
        }
    }
};

// 64-bit values written "0x" and lower-case digits; a text starting with '-' keeps only the low
// 32 bits of its value.
struct Hex64 {
    static constexpr bool kEveryValueEnds = false;
    static uint64_t Parse(const char* text) {
        // The sign is looked up in the text and not in the parsed value, since a "0x" text with
        // the top bit set is also negative as int64_t and has to keep its upper half.
        const int64_t value = rt::ParseInt64Text(text);
        return *SkipBlanks(text) == '-' ? static_cast<uint32_t>(value) : static_cast<uint64_t>(value);
    }
    static uint64_t ParsePiece(const std::string& piece) { return Parse(piece.c_str()); }
    static std::string Format(uint64_t value, bool) { return Printed("0x%" PRIx64, value); }
};

// Codec of the floating-point types. kPrecision is the count of digits behind the point, so with 5
// the value 1.5 is written as "1.50000".
template <typename T, int kPrecision>
struct Real {
    static constexpr bool kEveryValueEnds = true;
    static T Parse(const char* text) { return static_cast<T>(ParseReal(text)); }
    static T ParsePiece(const std::string& piece) { return Parse(piece.c_str()); }
    // Fixed notation with the precision, whatever the locale; the whole number, however long.
    static std::string Format(T value, bool) {
        // The largest double has 309 digits before the point; with a sign, the point and 8
        // decimals that makes 319 characters, so 400 are enough for the precisions used here.
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                          std::chars_format::fixed, kPrecision);
        return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
    }
};

// Serves the setters only and therefore has no Parse: GetGuid and GetGuidArray read identifiers
// with functions of their own, because they report bad text as an error.
struct GuidText {
    static constexpr bool kEveryValueEnds = true;
    static std::string Format(const GUID& value, bool) { return GuidToString(value).c_str(); }
};

// Splits text at the list separators: the pieces, with the blanks before each skipped. A text
// ending in a separator has no empty piece behind it.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of(kArraySeparators, start);
        const std::string piece =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) {
            // When the text ended in a separator, start equals its size here and the remainder is
            // dropped, which makes the closing ';' that SetMany may write harmless.
            if (start < text.size() || pieces.empty()) {
                pieces.push_back(SkipBlanks(piece.c_str()));
            }
            break;
        }
        pieces.push_back(SkipBlanks(piece.c_str()));
        start = end + 1;
    }
    // Blanks behind a value go in a second pass, so "TRUE ;" reaches the codec as "TRUE".
    for (std::string& piece : pieces) {
        while (!piece.empty() && IsBlankOrTab(piece.back())) {
            piece.pop_back();
        }
    }
    return pieces;
}

// The month must be 1 to 12, as it indexes the table; ParseDateTime clamps it first. Century years
// are leap years only when divisible by 400: 2000 has 29 days in February, 1900 has 28.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Up to six numbers, year, month, day, hour, minute and second, split at the list separators and
// at '-' and blanks (so that every text the setter writes with a date reads back), as local time.
bool ParseDateTime(const std::string& text, int64_t* out) {
    int fields[6] = {1900, 1, 1, 0, 0, 0};
    int count = 0;
    const char* p = text.c_str();
    while (*p != '\0' && count < 6) {
        // The test for NUL has to come before strchr, which also finds the terminator of the
        // separator list and would let the loop run past the end of the text.
        while (*p != '\0' &&
               (std::strchr(kArraySeparators, *p) != nullptr || *p == '-' || IsBlankOrTab(*p))) {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        long value = 0;
        while (*p >= '0' && *p <= '9') {
            // The cap stops a long run of digits from overflowing. It lies far above the upper
            // limit of each field, so the clamping below gives the same result as the full number
            // would.
            value = std::min(value * 10 + (*p - '0'), 100000L);
            ++p;
        }
        while (*p != '\0' && std::strchr(kArraySeparators, *p) == nullptr && *p != '-' && !IsBlankOrTab(*p)) {
            ++p;  // anything else in a number is ignored
        }
        fields[count++] = static_cast<int>(value);
    }
    if (count == 0) {
        return false;
    }
    const int year = std::clamp(fields[0], 1900, 2050);
    const int month = std::clamp(fields[1], 1, 12);
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    // The day is clamped last, against the year and month already put in range; otherwise mktime
    // would carry 30 February over into March.
    local.tm_mday = std::clamp(fields[2], 1, DaysInMonth(year, month));
    local.tm_hour = std::clamp(fields[3], 0, 23);
    local.tm_min = std::clamp(fields[4], 0, 59);
    local.tm_sec = std::clamp(fields[5], 0, 59);
    // A negative value lets mktime find out for itself whether daylight saving time applies on
    // that date.
    local.tm_isdst = -1;
    const time_t seconds = mktime(&local);
    if (seconds == static_cast<time_t>(-1)) {
        return false;
    }
    *out = static_cast<int64_t>(seconds);
    return true;
}

}  // namespace

CXmlNode::CXmlNode(std::string name, std::string text, uint32_t kind)
    : m_name(std::move(name)), m_text(std::move(text)), m_kind(kind) {}

// Nodes other than children may still name this one as parent, such as clones or nodes given to
// SetParent, and would be left with a dangling pointer. Their m_parent is set directly, because
// LinkParent would erase from the list being walked. The last step takes this node out of its own
// parent's m_namedBy.
CXmlNode::~CXmlNode() {
    RemoveAllChildren();
    for (CXmlNode* named : m_namedBy) {
        named->m_parent = nullptr;
    }
    m_namedBy.clear();
    LinkParent(nullptr);
}

// The text decides the kind: null makes an element, and a non-null text, even an empty one, makes
// a value. The new node carries one reference that belongs to the caller. Null is returned when
// memory runs out.
CXmlNode* CXmlNode::Create(const char* name, const char* text) {
    try {
        return new CXmlNode(name != nullptr ? name : "", text != nullptr ? text : "",
                            text != nullptr ? kXmlValue : kXmlElement);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Builds a node with its whole subtree by mutual recursion with AppendChildrenFrom. Callers have
// to expect both a null result and std::bad_alloc from deeper levels.
CXmlNode* CXmlNode::FromTag(const CXmlTag& tag) {
    CXmlNode* node =
        Create(tag.Name().c_str(), tag.GetKind() == CXmlTag::kValue ? tag.Text().c_str() : nullptr);
    if (node != nullptr && tag.GetKind() == CXmlTag::kValue) {
        node->m_text = tag.Text();  // the whole text, NUL characters included
    }
    if (node != nullptr && tag.GetKind() == CXmlTag::kElement) {
        node->AppendChildrenFrom(tag);
    }
    return node;
}

void CXmlNode::AppendChildrenFrom(const CXmlTag& tag) {
    for (const auto& child : tag.Children()) {
        // Tags of other kinds get no node, so they are missing when the tree is written again.
        if (child->GetKind() != CXmlTag::kElement && child->GetKind() != CXmlTag::kValue) {
            continue;
        }
        CXmlNode* node = FromTag(*child);
        if (node == nullptr) {
            // Turns the null of a failed creation into the exception that the containers throw
            // too, so that LoadXmlString handles both in one place.
            throw std::bad_alloc();
        }
        node->LinkParent(this);
        m_children.push_back(node);
    }
}

// Gets the concrete object behind an interface pointer by asking for an identifier that CXmlNode
// answers with its own address. On success the caller holds an added reference, to be released or
// kept as a list entry; on failure null is returned and result says why.
CXmlNode* CXmlNode::FromInterface(IUnknown* node, uint32_t* result) {
    void* object = nullptr;
    *result = node != nullptr ? node->QueryInterface(IID_CXmlNodeIdentity, &object) : kQVResultInvalidArg;
    if (*result != kQVResultOk || object == nullptr) {
        if (*result == kQVResultOk) {
            *result = kQVResultNoInterface;
        }
        return nullptr;
    }
    return static_cast<CXmlNode*>(object);
}

// Deep copy into the form the writers take. The recursion goes as deep as the tree, and a lack of
// memory leaves as std::bad_alloc, which the public callers catch.
std::unique_ptr<CXmlTag> CXmlNode::ToTag() const {
    if (m_kind == kXmlValue) {
        return std::make_unique<CXmlTag>(CXmlTag::kValue, m_name, m_text);
    }
    auto tag = std::make_unique<CXmlTag>(CXmlTag::kElement, m_name);
    for (const CXmlNode* child : m_children) {
        tag->Append(child->ToTag());
    }
    return tag;
}

// Changes m_parent and keeps the m_namedBy lists of the old and new parent in step; the destructor
// depends on that. It touches neither reference counts nor m_children, so list entries are the
// caller's business.
void CXmlNode::LinkParent(CXmlNode* parent) {
    if (m_parent == parent) {
        return;
    }
    if (m_parent != nullptr) {
        std::vector<CXmlNode*>& list = m_parent->m_namedBy;
        // Searched from the back, where RemoveAllChildren, which also works from the back, usually
        // finds its node at once.
        const auto it = std::find(list.rbegin(), list.rend(), this);
        if (it != list.rend()) {
            // A reverse iterator's base lies one element further on, so the iterator is advanced
            // first. In a, b, c with it at b, it.base() is c and next(it).base() is b.
            list.erase(std::next(it).base());
        }
    }
    m_parent = parent;
    if (parent != nullptr) {
        parent->m_namedBy.push_back(this);
    }
}

// A node counts as its own ancestor here, so the callers' loop checks also refuse attaching a node
// to itself.
bool CXmlNode::IsAncestorOf(const CXmlNode* node) const {
    for (const CXmlNode* p = node; p != nullptr; p = p->m_parent) {
        if (p == this) {
            return true;
        }
    }
    return false;
}

uint32_t CXmlNode::NeedValue() const {
    return m_kind == kXmlValue ? kQVResultOk : kQVResultXmlWrongKind;
}

uint32_t CXmlNode::NeedElement() const {
    return m_kind == kXmlElement ? kQVResultOk : kQVResultXmlWrongKind;
}

// The setters end here after checking that the node is a value; this function does not check the
// kind itself.
uint32_t CXmlNode::ReplaceText(std::string text) {
    m_text = std::move(text);
    return kQVResultOk;
}

uint32_t CXmlNode::QueryInterface(const GUID& riid, void** out) {
    // Answered before the public interfaces. The pointer handed out is a CXmlNode*, exactly the
    // type FromInterface casts the void pointer back to.
    if (out != nullptr && riid == IID_CXmlNodeIdentity) {
        AddRef();
        *out = this;
        return kQVResultOk;
    }
    return QueryDefaultInterface(static_cast<IQVXmlNode*>(this), IID_IQVXmlNode, riid, out);
}

uint32_t CXmlNode::GetType(uint32_t* kind) {
    if (kind == nullptr) {
        return InvalidArg();
    }
    *kind = m_kind;
    return kQVResultOk;
}

uint32_t CXmlNode::GetName(char* buffer, uint32_t* length) {
    return CopyTextOut(buffer, length, m_name.c_str());
}

uint32_t CXmlNode::SetName(const char* name) {
    if (name == nullptr) {
        return InvalidArg();
    }
    m_name = name;
    return kQVResultOk;
}

// Walks up to the topmost node and joins the names from there down, such as "a\b\c". The path
// begins with the top node's own name, whereas Select starts at the children, so from a the same
// node is reached by "b\c".
uint32_t CXmlNode::GetPath(char* buffer, uint32_t* length) {
    std::vector<const std::string*> names;
    for (const CXmlNode* p = this; p != nullptr; p = p->m_parent) {
        names.push_back(&p->m_name);
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it != names.rbegin()) {
            path += '\\';
        }
        path += **it;
    }
    return CopyTextOut(buffer, length, path.c_str());
}

uint32_t CXmlNode::GetParent(IQVXmlNode** out) {
    if (out == nullptr) {
        return InvalidArg();
    }
    *out = m_parent;
    if (m_parent == nullptr) {
        return kQVResultNoParent;
    }
    m_parent->AddRef();
    return kQVResultOk;
}

// Sets the upward link only. The node is not added to the new parent's children and stays in the
// child list of an old one; InsertChildNode is the call that does both.
uint32_t CXmlNode::SetParent(IQVXmlNode* parent) {
    if (parent == nullptr) {
        LinkParent(nullptr);
        return kQVResultOk;
    }
    uint32_t result = kQVResultOk;
    CXmlNode* node = FromInterface(parent, &result);
    if (node == nullptr) {
        return result;
    }
    // A node cannot be its own ancestor: the parent chain would never end.
    if (IsAncestorOf(node)) {
        node->Release();
        return InvalidArg();
    }
    LinkParent(node);
    node->Release();  // parent pointers are not counted
    return kQVResultOk;
}

uint32_t CXmlNode::GetChildCount(uint32_t* count) {
    if (count == nullptr) {
        return InvalidArg();
    }
    *count = static_cast<uint32_t>(m_children.size());
    return kQVResultOk;
}

// The reference added is the caller's. On failure out is left as it was.
uint32_t CXmlNode::GetChild(uint32_t index, IQVXmlNode** out) {
    if (out == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlElement) {
        return kQVResultXmlWrongKind;
    }
    if (index >= m_children.size()) {
        return InvalidArg();
    }
    *out = m_children[index];
    m_children[index]->AddRef();
    return kQVResultOk;
}

// index is both the place to start and the place found. For children a, b, a, a search for "a"
// from 0 finds 0, from 1 finds 2, and from 3 finds nothing. To go on after a hit the caller passes
// the found index plus one.
uint32_t CXmlNode::FindChild(uint32_t* index, const char* name, IQVXmlNode** out) {
    if (index == nullptr || name == nullptr || *name == '\0' || out == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlElement) {
        return kQVResultXmlWrongKind;
    }
    const size_t start = *index == 0xFFFFFFFF ? 0 : *index;
    for (size_t i = start; i < m_children.size(); ++i) {
        if (m_children[i]->m_name == name) {
            *index = static_cast<uint32_t>(i);
            *out = m_children[i];
            m_children[i]->AddRef();
            return kQVResultOk;
        }
    }
    *index = 0xFFFFFFFF;
    return kQVResultChildNotFound;
}

// Index 0xFFFFFFFF appends, as does an index equal to the number of children. The text chooses the
// kind as in Create: null for an element, otherwise a value.
uint32_t CXmlNode::InsertChild(uint32_t index, const char* name, const char* text, IQVXmlNode** out) {
    if (name == nullptr || *name == '\0') {
        return InvalidArg();
    }
    if (m_kind != kXmlElement) {
        return kQVResultXmlWrongKind;
    }
    if (index != 0xFFFFFFFF && index > m_children.size()) {
        return InvalidArg();
    }
    CXmlNode* child = Create(name, text);
    if (child == nullptr) {
        return kQVResultOutOfMemory;
    }
    try {
        // The list takes over the reference the child was created with, and a second one is added
        // only for out. Linking the parent after the insertion means that a failed insertion needs
        // just the release.
        m_children.insert(index == 0xFFFFFFFF ? m_children.end() : m_children.begin() + index, child);
    } catch (const std::bad_alloc&) {
        child->Release();
        return kQVResultOutOfMemory;
    }
    child->LinkParent(this);
    if (out != nullptr) {
        child->AddRef();
        *out = child;
    }
    return kQVResultOk;
}

// The node is not taken out of a list it is already in. Each list entry holds a reference of its
// own, while the parent pointer names the node it was linked to last.
uint32_t CXmlNode::InsertChildNode(uint32_t index, IQVXmlNode* node) {
    if (node == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlElement) {
        return kQVResultXmlWrongKind;
    }
    if (index != 0xFFFFFFFF && index > m_children.size()) {
        return InvalidArg();
    }
    uint32_t result = kQVResultOk;
    CXmlNode* child = FromInterface(node, &result);
    if (child == nullptr) {
        return result;
    }
    // A node inside its own subtree would make the tree a loop.
    if (child->IsAncestorOf(this)) {
        child->Release();
        return InvalidArg();
    }
    try {
        m_children.insert(index == 0xFFFFFFFF ? m_children.end() : m_children.begin() + index, child);
    } catch (const std::bad_alloc&) {
        child->Release();
        return kQVResultOutOfMemory;
    }
    child->LinkParent(this);  // the reference the query added is this node's
    return kQVResultOk;
}

uint32_t CXmlNode::RemoveChildAt(uint32_t index) {
    if (m_kind != kXmlElement) {
        return kQVResultXmlWrongKind;
    }
    if (index >= m_children.size()) {
        return InvalidArg();
    }
    CXmlNode* child = m_children[index];
    m_children.erase(m_children.begin() + index);
    // The child may have been linked to another parent since it was inserted, and that link must
    // survive. If it still points here it is cleared before the release, as the child may live on
    // with other holders.
    if (child->m_parent == this) {
        child->LinkParent(nullptr);
    }
    child->Release();
    return kQVResultOk;
}

uint32_t CXmlNode::RemoveChild(IQVXmlNode* node) {
    if (node == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlElement) {
        return kQVResultXmlWrongKind;
    }
    uint32_t result = kQVResultOk;
    CXmlNode* child = FromInterface(node, &result);
    if (child == nullptr) {
        return kQVResultNodeNotFound;
    }
    // Released at once because from here on the pointer is only compared, and a match is still
    // held by the list.
    child->Release();
    // Goes from the back, so a node entered twice loses its last entry.
    for (size_t i = m_children.size(); i-- > 0;) {
        if (m_children[i] == child) {
            return RemoveChildAt(static_cast<uint32_t>(i));
        }
    }
    return kQVResultNodeNotFound;
}

uint32_t CXmlNode::RemoveChildrenByName(const char* name, uint32_t* removed) {
    if (name == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlElement) {
        return kQVResultXmlWrongKind;
    }
    uint32_t count = 0;
    // Walking backwards keeps the indices still to be visited valid while entries are erased.
    for (size_t i = m_children.size(); i-- > 0;) {
        if (m_children[i]->m_name == name) {
            RemoveChildAt(static_cast<uint32_t>(i));
            ++count;
        }
    }
    if (removed != nullptr) {
        *removed = count;
    }
    return kQVResultOk;
}

// Empties the list whatever the kind and reports a wrong kind only afterwards. The destructor and
// LoadXmlString rely on the emptying and ignore the result.
uint32_t CXmlNode::RemoveAllChildren() {
    while (!m_children.empty()) {
        CXmlNode* child = m_children.back();
        // The entry leaves the list before its release, which can run the child's destructor, so
        // the list holds no pointer to a destroyed node.
        m_children.pop_back();
        if (child->m_parent == this) {
            child->LinkParent(nullptr);
        }
        child->Release();
    }
    return m_kind == kXmlElement ? kQVResultOk : kQVResultXmlWrongKind;
}

// Follows a path from this node, with '/' and '\' alike. Parts are a name, "." for staying, ".."
// for the parent, or a zero-based index such as "[2]" for the third child. The result carries no
// added reference. An empty path, a leading separator or a doubled one gives null.
CXmlNode* CXmlNode::Select(const char* path) {
    std::string walk = path;
    std::replace(walk.begin(), walk.end(), '/', '\\');
    // With a separator at the end of every path, find below cannot fail and end is a real
    // position. It also makes "a\b" and "a\b\" mean the same.
    if (walk.empty() || walk.back() != '\\') {
        walk += '\\';
    }
    CXmlNode* node = this;
    size_t start = 0;
    while (start < walk.size()) {
        const size_t end = walk.find('\\', start);
        const std::string part = walk.substr(start, end - start);
        start = end + 1;
        if (part.empty()) {
            return nullptr;
        }
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            node = node->m_parent;
            if (node == nullptr) {
                return nullptr;
            }
            continue;
        }
        // At least three characters are needed for an index, so "[]" is looked up as a name.
        if (part.size() >= 3 && part.front() == '[' && part.back() == ']') {
            const uint32_t index = rt::ParseInt32Text(part.substr(1, part.size() - 2).c_str());
            if (index >= node->m_children.size()) {
                return nullptr;
            }
            node = node->m_children[index];
            continue;
        }
        CXmlNode* found = nullptr;
        // The first child of that name is taken for good. If it lacks the next part the selection
        // fails, even when a later child of the same name has it.
        for (CXmlNode* child : node->m_children) {
            if (child->m_name == part) {
                found = child;
                break;
            }
        }
        if (found == nullptr) {
            return nullptr;
        }
        node = found;
    }
    return node;
}

// out may be null when the caller wants only the result code. Otherwise it is null after a failure
// and holds an added reference after success.
uint32_t CXmlNode::SelectNode(const char* path, IQVXmlNode** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (path == nullptr) {
        return InvalidArg();
    }
    CXmlNode* node = Select(path);
    if (node == nullptr) {
        return kQVResultXmlPathNotFound;
    }
    if (out != nullptr) {
        node->AddRef();
        *out = node;
    }
    return kQVResultOk;
}

uint32_t CXmlNode::HasNode(const char* path, int* exists) {
    if (path == nullptr || exists == nullptr) {
        return InvalidArg();
    }
    *exists = Select(path) != nullptr ? 1 : 0;
    return kQVResultOk;
}

// Makes the missing nodes of a path: the last part becomes a value with empty text, the parts
// before it elements. "a/b/c" on an empty node makes elements a and b and the value c. Existing
// nodes are left as they are, including a last one that is an element. Nodes made before a failure
// remain.
uint32_t CXmlNode::CreateNodePath(const char* path) {
    if (path == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlElement) {
        return kQVResultXmlWrongKind;
    }
    std::vector<std::string> parts;
    for (const char* p = path; *p != '\0';) {
        const size_t length = std::strcspn(p, "\\/");
        // Empty parts are dropped, so leading and doubled separators are accepted here though
        // Select refuses them. An index such as "[1]" is an ordinary name in this method.
        if (length != 0) {
            parts.emplace_back(p, length);
        }
        p += length;
        if (*p != '\0') {
            ++p;
        }
    }
    // The last part names the node to be made, so it cannot be a step. This is tested before
    // anything is created.
    if (parts.empty() || parts.back() == "." || parts.back() == "..") {
        return kQVResultXmlPathNotFound;
    }
    CXmlNode* node = this;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (!last && part == ".") {
            continue;
        }
        if (!last && part == "..") {
            node = node->m_parent;
            if (node == nullptr) {
                return kQVResultXmlPathNotFound;
            }
            continue;
        }
        // A value in the middle of the path cannot take children.
        if (node->m_kind != kXmlElement) {
            return kQVResultXmlWrongKind;
        }
        // The search has to start at the front for each part, as FindChild reads its index as well
        // as writing it.
        uint32_t index = 0;
        IQVXmlNode* found = nullptr;
        if (node->FindChild(&index, part.c_str(), &found) == kQVResultOk) {
            found->Release();  // still held by node
            node = node->m_children[index];
            continue;
        }
        IQVXmlNode* made = nullptr;
        const uint32_t result = node->InsertChild(0xFFFFFFFF, part.c_str(), last ? "" : nullptr, &made);
        if (result != kQVResultOk) {
            return result;
        }
        // Gives back the caller's reference; the child list still holds the node, and having been
        // appended it is the last entry.
        made->Release();
        node = node->m_children.back();
    }
    return kQVResultOk;
}

uint32_t CXmlNode::WriteToStream(IStreamOut* stream) {
    if (stream == nullptr) {
        return InvalidArg();
    }
    try {
        // The temporary tag tree lives until the end of this statement, long enough for the
        // writer.
        return WriteXmlTree(*ToTag(), stream, 0, false);
    } catch (const std::bad_alloc&) {
        return kQVResultOutOfMemory;
    }
}

// Replaces the content of this same object, so references to it, its parent link and its place in
// a child list stay valid. A value node becomes an element.
uint32_t CXmlNode::LoadXmlString(const char* text) {
    if (text == nullptr) {
        return InvalidArg();
    }
    // Parsing comes before any change, so a text that does not parse leaves the node as it was.
    std::unique_ptr<CXmlTag> top = ParseXmlString(text);
    if (top == nullptr) {
        const uint32_t error = GetThreadLastError();
        return error != 0 ? error : kQVResultUnspecified;
    }
    try {
        RemoveAllChildren();
        m_kind = kXmlElement;
        m_name = top->Name();
        m_text.clear();
        AppendChildrenFrom(*top);
    } catch (const std::bad_alloc&) {
        // Memory ran out after the old content was gone: the node stays an element, without the
        // part of the new children already attached.
        RemoveAllChildren();
        return kQVResultOutOfMemory;
    }
    return kQVResultOk;
}

uint32_t CXmlNode::GetXmlString(char* buffer, uint32_t* length) {
    if (length == nullptr) {
        return InvalidArg();
    }
    try {
        std::string text;
        const uint32_t result = WriteXmlTreeToString(*ToTag(), text, 0, false);
        if (result != kQVResultOk) {
            return result;
        }
        return CopyTextOut(buffer, length, text.c_str());
    } catch (const std::bad_alloc&) {
        return kQVResultOutOfMemory;
    }
}

// Copies the subtree with new nodes throughout; the copy itself has no parent yet and one
// reference, the caller's.
CXmlNode* CXmlNode::CopyTree() const {
    CXmlNode* copy = Create(m_name.c_str(), m_kind == kXmlValue ? "" : nullptr);
    if (copy == nullptr) {
        return nullptr;
    }
    try {
        // Create takes a C string and would stop at a NUL character, so it gets an empty text only
        // to choose the kind and the full text is assigned here.
        copy->m_text = m_text;
        for (const CXmlNode* child : m_children) {
            CXmlNode* childCopy = child->CopyTree();
            if (childCopy == nullptr) {
                throw std::bad_alloc();
            }
            childCopy->LinkParent(copy);
            copy->m_children.push_back(childCopy);
        }
    } catch (const std::bad_alloc&) {
        // The release destroys the copy and, through its child list, the children already attached
        // to it.
        copy->Release();
        return nullptr;
    }
    return copy;
}

uint32_t CXmlNode::Clone(IQVXmlNode** out) {
    if (out == nullptr) {
        return InvalidArg();
    }
    CXmlNode* copy = CopyTree();
    if (copy == nullptr) {
        return kQVResultOutOfMemory;
    }
    // The link lets GetPath and ".." work from the copy. Being entered in the parent's m_namedBy,
    // it is cleared when that parent is destroyed.
    copy->LinkParent(m_parent);  // the same parent, but not in its list
    *out = copy;
    return kQVResultOk;
}

uint32_t CXmlNode::GetText(char* buffer, uint32_t* length) {
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    // The text goes out as a C string, so it ends at the first NUL character even when the node
    // holds more.
    return CopyTextOut(buffer, length, m_text.c_str());
}

uint32_t CXmlNode::SetText(const char* text) {
    if (text == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    return ReplaceText(text);
}

// count is the capacity on entry and the number of bytes written on return. With a null buffer it
// receives the number needed. A smaller capacity yields the leading bytes and still succeeds.
uint32_t CXmlNode::GetBinary(uint8_t* bytes, uint32_t* count) {
    if (count == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    const size_t length = m_text.size();
    // Half the length rounded up: 5 characters need (5 - 1) / 2 + 1 = 3 bytes. Length 0 is kept
    // apart because the subtraction would wrap.
    const uint32_t needed = length == 0 ? 0 : static_cast<uint32_t>((length - 1) / 2 + 1);
    if (bytes == nullptr) {
        *count = needed;
        return kQVResultOk;
    }
    const uint32_t decoded = std::min(*count, needed);
    for (uint32_t i = 0; i < decoded; ++i) {
        const size_t at = 2 * size_t{i};
        int value = rt::HexDigitValue(m_text[at]);
        if (at + 1 < length) {
            // "ABC" therefore decodes to 0xAB and 0x0C.
            value = (value << 4) | rt::HexDigitValue(m_text[at + 1]);  // a last single character is one digit
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
    *count = decoded;
    return kQVResultOk;
}

// Writes two upper-case digits a byte with the high half first, so 0x0A, 0xFF becomes "0AFF". A
// null pointer is accepted with a count of 0 and empties the text.
uint32_t CXmlNode::SetBinary(const uint8_t* bytes, uint32_t count) {
    if (bytes == nullptr && count != 0) {
        return InvalidArg();
    }
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * size_t{count});
    for (uint32_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return ReplaceText(std::move(text));
}

// Common body of the single-value getters. The default stands in for an empty text only; a text
// that cannot be read gives whatever the codec makes of it. On an error out keeps its value.
template <typename Codec, typename T>
uint32_t CXmlNode::GetOne(T* out, T defaultValue) {
    if (out == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    *out = m_text.empty() ? defaultValue : Codec::Parse(m_text.c_str());
    return kQVResultOk;
}

// Common body of the list getters. count is the capacity on entry and the number of pieces read on
// return. "1;2;" read with capacity 4 and default 9 gives 1, 2, 9, 9 and a count of 2. A capacity
// of 0 changes nothing.
template <typename Codec, typename T>
uint32_t CXmlNode::GetMany(T* values, uint32_t* count, T defaultValue) {
    if (values == nullptr || count == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    if (*count == 0) {
        return kQVResultOk;
    }
    // With room for one value the text is not split but read as GetOne reads it, and count stays 1
    // even when the default was used.
    if (*count == 1) {
        values[0] = m_text.empty() ? defaultValue : Codec::Parse(m_text.c_str());
        return kQVResultOk;
    }
    const std::vector<std::string> pieces = SplitList(m_text);
    const uint32_t read = std::min(*count, static_cast<uint32_t>(pieces.size()));
    for (uint32_t i = 0; i < *count; ++i) {
        // The default fills the places behind the last piece. An empty piece inside the list goes
        // to the codec instead.
        values[i] = i < read ? Codec::ParsePiece(pieces[i]) : defaultValue;
    }
    *count = read;
    return kQVResultOk;
}

template <typename Codec, typename T>
uint32_t CXmlNode::SetOne(T value, bool hex) {
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    return ReplaceText(Codec::Format(value, hex));
}

// Common body of the list setters. The values 1 and 2 become "1;2;" with SmallInteger and "1;2"
// with Decimal64. A count of 0 stores an empty text, though values must not be null even then.
template <typename Codec, typename T>
uint32_t CXmlNode::SetMany(const T* values, uint32_t count, bool hex) {
    if (values == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        text += Codec::Format(values[i], hex);
        // A list of one gets no separator, so its text equals what SetOne writes and the single
        // getters read it too.
        if (count > 1 && (Codec::kEveryValueEnds || i + 1 < count)) {
            text += ';';
        }
    }
    return ReplaceText(std::move(text));
}

// The typed getters from here on only pick the codec; the value type follows from the pointer and
// the default passed in.
uint32_t CXmlNode::GetInt8(int8_t* out, int8_t d) {
    return GetOne<SmallInteger<int8_t>>(out, d);
}
uint32_t CXmlNode::GetInt16(int16_t* out, int16_t d) {
    return GetOne<SmallInteger<int16_t>>(out, d);
}
uint32_t CXmlNode::GetInt32(int32_t* out, int32_t d) {
    return GetOne<SmallInteger<int32_t>>(out, d);
}
uint32_t CXmlNode::GetInt64(int64_t* out, int64_t d) {
    return GetOne<Decimal64<int64_t>>(out, d);
}
uint32_t CXmlNode::GetUInt8(uint8_t* out, uint8_t d) {
    return GetOne<SmallInteger<uint8_t>>(out, d);
}
uint32_t CXmlNode::GetUInt16(uint16_t* out, uint16_t d) {
    return GetOne<SmallInteger<uint16_t>>(out, d);
}
uint32_t CXmlNode::GetUInt32(uint32_t* out, uint32_t d) {
    return GetOne<SmallInteger<uint32_t>>(out, d);
}
uint32_t CXmlNode::GetUInt64(uint64_t* out, uint64_t d) {
    return GetOne<Decimal64<uint64_t>>(out, d);
}
// Uses the same 32-bit codec as GetUInt32, so what one setter of the pair writes either getter
// reads.
uint32_t CXmlNode::GetULong(uint32_t* out, uint32_t d) {
    return GetOne<SmallInteger<uint32_t>>(out, d);
}
uint32_t CXmlNode::GetHex64(uint64_t* out, uint64_t d) {
    return GetOne<Hex64>(out, d);
}
uint32_t CXmlNode::GetFloat(float* out, float d) {
    return GetOne<Real<float, 5>>(out, d);
}
uint32_t CXmlNode::GetDouble(double* out, double d) {
    return GetOne<Real<double, 8>>(out, d);
}

// Unlike the numeric getters, this one also falls back to the default when the text is there but
// cannot be read as a time.
uint32_t CXmlNode::GetDateTime(int64_t* out, int64_t defaultValue) {
    if (out == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    if (m_text.empty() || !ParseDateTime(m_text, out)) {
        *out = defaultValue;
    }
    return kQVResultOk;
}

// Three outcomes besides a valid identifier: an empty text gives the default, a text of blanks and
// tabs gives a zeroed identifier, and other unreadable text gives kQVResultXmlBadText with out
// untouched.
uint32_t CXmlNode::GetGuid(GUID* out, const GUID& defaultValue) {
    if (out == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    if (m_text.empty()) {
        *out = defaultValue;
        return kQVResultOk;
    }
    const char* text = SkipBlanks(m_text.c_str());
    GUID id;
    if (*text != '\0' && !TextToGuid(text, &id)) {
        return kQVResultXmlBadText;
    }
    *out = *text == '\0' ? GUID{} : id;
    return kQVResultOk;
}

uint32_t CXmlNode::GetInt8Array(int8_t* v, uint32_t* n, int8_t d) {
    return GetMany<SmallInteger<int8_t>>(v, n, d);
}
uint32_t CXmlNode::GetInt16Array(int16_t* v, uint32_t* n, int16_t d) {
    return GetMany<SmallInteger<int16_t>>(v, n, d);
}
uint32_t CXmlNode::GetInt32Array(int32_t* v, uint32_t* n, int32_t d) {
    return GetMany<SmallInteger<int32_t>>(v, n, d);
}
uint32_t CXmlNode::GetInt64Array(int64_t* v, uint32_t* n, int64_t d) {
    return GetMany<Decimal64<int64_t>>(v, n, d);
}
uint32_t CXmlNode::GetUInt8Array(uint8_t* v, uint32_t* n, uint8_t d) {
    return GetMany<SmallInteger<uint8_t>>(v, n, d);
}
uint32_t CXmlNode::GetUInt16Array(uint16_t* v, uint32_t* n, uint16_t d) {
    return GetMany<SmallInteger<uint16_t>>(v, n, d);
}
uint32_t CXmlNode::GetUInt32Array(uint32_t* v, uint32_t* n, uint32_t d) {
    return GetMany<SmallInteger<uint32_t>>(v, n, d);
}
uint32_t CXmlNode::GetUInt64Array(uint64_t* v, uint32_t* n, uint64_t d) {
    return GetMany<Decimal64<uint64_t>>(v, n, d);
}
uint32_t CXmlNode::GetULongArray(uint32_t* v, uint32_t* n, uint32_t d) {
    return GetMany<SmallInteger<uint32_t>>(v, n, d);
}
uint32_t CXmlNode::GetHex64Array(uint64_t* v, uint32_t* n, uint64_t d) {
    return GetMany<Hex64>(v, n, d);
}
uint32_t CXmlNode::GetFloatArray(float* v, uint32_t* n, float d) {
    return GetMany<Real<float, 5>>(v, n, d);
}
uint32_t CXmlNode::GetDoubleArray(double* v, uint32_t* n, double d) {
    return GetMany<Real<double, 8>>(v, n, d);
}

// count is the capacity on entry and the number copied on return; places behind that number are
// left untouched, as there is no default. Identifiers beyond the capacity are dropped without an
// error.
uint32_t CXmlNode::GetGuidArray(GUID* values, uint32_t* count) {
    if (values == nullptr || count == nullptr) {
        return InvalidArg();
    }
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    const size_t first = m_text.find_first_not_of(" \t;,");
    if (first == std::string::npos) {
        *count = 0;  // nothing but separators: no identifiers
        return kQVResultOk;
    }
    GuidArray ids;
    if (!ParseGuidList(m_text.c_str(), ids)) {
        // The thread's last error is what tells an overlong text from a malformed one, so it is
        // read directly after the failed parse.
        const bool tooLong = GetThreadLastError() == kQVResultGuidTextTooLong;
        *count = 0;
        return tooLong ? kQVResultGuidTextTooLong : kQVResultXmlBadText;
    }
    const uint32_t copied = std::min(*count, static_cast<uint32_t>(ids.GetSize()));
    std::copy(ids.GetData(), ids.GetData() + copied, values);
    *count = copied;
    return kQVResultOk;
}

// In the integer setters a non-zero hex selects the "0x" form. The 64-bit decimal setters take no
// such flag; SetHex64 covers that form.
uint32_t CXmlNode::SetInt8(int8_t value, int hex) {
    return SetOne<SmallInteger<int8_t>>(value, hex != 0);
}
uint32_t CXmlNode::SetInt16(int16_t value, int hex) {
    return SetOne<SmallInteger<int16_t>>(value, hex != 0);
}
uint32_t CXmlNode::SetInt32(int32_t value, int hex) {
    return SetOne<SmallInteger<int32_t>>(value, hex != 0);
}
uint32_t CXmlNode::SetInt64(int64_t value) {
    return SetOne<Decimal64<int64_t>>(value, false);
}
uint32_t CXmlNode::SetUInt8(uint8_t value, int hex) {
    return SetOne<SmallInteger<uint8_t>>(value, hex != 0);
}
uint32_t CXmlNode::SetUInt16(uint16_t value, int hex) {
    return SetOne<SmallInteger<uint16_t>>(value, hex != 0);
}
uint32_t CXmlNode::SetUInt32(uint32_t value, int hex) {
    return SetOne<SmallInteger<uint32_t>>(value, hex != 0);
}
uint32_t CXmlNode::SetUInt64(uint64_t value) {
    return SetOne<Decimal64<uint64_t>>(value, false);
}
uint32_t CXmlNode::SetULong(uint32_t value, int hex) {
    return SetOne<SmallInteger<uint32_t>>(value, hex != 0);
}
uint32_t CXmlNode::SetHex64(uint64_t value) {
    return SetOne<Hex64>(value, false);
}
uint32_t CXmlNode::SetFloat(float value) {
    return SetOne<Real<float, 5>>(value, false);
}
uint32_t CXmlNode::SetDouble(double value) {
    return SetOne<Real<double, 8>>(value, false);
}

// mask is passed on to FormatTime64, which produces the text. A time of 0 is refused before the
// kind is checked, so it reports an invalid argument on an element too.
uint32_t CXmlNode::SetDateTime(int64_t time, uint32_t mask) {
    if (time == 0) {
        return InvalidArg();
    }
    if (m_kind != kXmlValue) {
        return kQVResultXmlWrongKind;
    }
    char text[64];
    FormatTime64(time, text, sizeof(text), mask);
    return ReplaceText(text);
}

uint32_t CXmlNode::SetGuid(const GUID& value) {
    return SetOne<GuidText>(value, false);
}

uint32_t CXmlNode::SetInt8Array(const int8_t* v, uint32_t n, int hex) {
    return SetMany<SmallInteger<int8_t>>(v, n, hex != 0);
}
uint32_t CXmlNode::SetInt16Array(const int16_t* v, uint32_t n, int hex) {
    return SetMany<SmallInteger<int16_t>>(v, n, hex != 0);
}
uint32_t CXmlNode::SetInt32Array(const int32_t* v, uint32_t n, int hex) {
    return SetMany<SmallInteger<int32_t>>(v, n, hex != 0);
}
uint32_t CXmlNode::SetInt64Array(const int64_t* v, uint32_t n) {
    return SetMany<Decimal64<int64_t>>(v, n, false);
}
uint32_t CXmlNode::SetUInt8Array(const uint8_t* v, uint32_t n, int hex) {
    return SetMany<SmallInteger<uint8_t>>(v, n, hex != 0);
}
uint32_t CXmlNode::SetUInt16Array(const uint16_t* v, uint32_t n, int hex) {
    return SetMany<SmallInteger<uint16_t>>(v, n, hex != 0);
}
uint32_t CXmlNode::SetUInt32Array(const uint32_t* v, uint32_t n, int hex) {
    return SetMany<SmallInteger<uint32_t>>(v, n, hex != 0);
}
uint32_t CXmlNode::SetUInt64Array(const uint64_t* v, uint32_t n) {
    return SetMany<Decimal64<uint64_t>>(v, n, false);
}
uint32_t CXmlNode::SetULongArray(const uint32_t* v, uint32_t n, int hex) {
    return SetMany<SmallInteger<uint32_t>>(v, n, hex != 0);
}
uint32_t CXmlNode::SetHex64Array(const uint64_t* v, uint32_t n) {
    return SetMany<Hex64>(v, n, false);
}
// The values 1.5 and 2 are stored as "1.50000;2.00000;", with the closing ';' that SplitList drops
// on reading.
uint32_t CXmlNode::SetFloatArray(const float* v, uint32_t n) {
    return SetMany<Real<float, 5>>(v, n, false);
}
uint32_t CXmlNode::SetDoubleArray(const double* v, uint32_t n) {
    return SetMany<Real<double, 8>>(v, n, false);
}
// Each identifier of a longer list is followed by ';'. Reading goes through ParseGuidList in
// GetGuidArray, not through SplitList.
uint32_t CXmlNode::SetGuidArray(const GUID* v, uint32_t n) {
    return SetMany<GuidText>(v, n, false);
}

// The caller owns the one reference of the new element. An empty name is accepted here, unlike in
// InsertChild, and out is null when memory runs out.
uint32_t CreateXmlElement(const char* name, IQVXmlNode** out) {
    if (name == nullptr || out == nullptr) {
        return InvalidArg();
    }
    *out = CXmlNode::Create(name, nullptr);
    return *out != nullptr ? kQVResultOk : kQVResultOutOfMemory;
}

// Starts from a nameless element and lets LoadXmlString give it the name and children of the
// parsed top tag. Once the arguments are accepted, out is null unless the whole text was loaded,
// and a failed load releases the node again.
uint32_t CreateXmlNodeFromString(const char* text, IQVXmlNode** out) {
    if (text == nullptr || out == nullptr) {
        return InvalidArg();
    }
    *out = nullptr;
    CXmlNode* node = CXmlNode::Create("", nullptr);
    if (node == nullptr) {
        return kQVResultOutOfMemory;
    }
    const uint32_t result = node->LoadXmlString(text);
    if (result != kQVResultOk) {
        node->Release();
        return result;
    }
    *out = node;
    return kQVResultOk;
}

}  // namespace foundation
