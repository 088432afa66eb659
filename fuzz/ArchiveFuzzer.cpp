// The typed file archive in each encoding: any file read with a sequence of typed reads, seeks and
// stream reads; then values written in one encoding and read back, which must give the same values
// in the same order and end at the end of the file.
#include <unistd.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/archive/CharEncoder.h"
#include "foundation/archive/FileArchiveImpl.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace foundation;

// The read pass walks this list and then one index further; that extra step, index 5, opens the
// same file raw instead of in an encoding.
constexpr unsigned kEncodings[] = {kEncodingNone, kEncodingAnsi, kEncodingUtf16, kEncodingUtf16Big,
                                   kEncodingUtf8};
// The first input byte modulo 4 picks from this list, so selector 6 gives index 2,
// kEncodingUtf16Big. kEncodingNone is left out because the reopened file must report exactly the
// encoding it was written in. Changing the order changes what stored inputs mean.
constexpr unsigned kWriteEncodings[] = {kEncodingAnsi, kEncodingUtf16, kEncodingUtf16Big, kEncodingUtf8};

// Releases the archive when it goes out of scope.
struct Held {
    // Owns one reference, or is null when the open failed. A copied Held would release the same
    // reference twice, so build it in place.
    IQVFileArchive* archive;
    ~Held() {
        if (archive != nullptr) {
            archive->Release();
        }
    }
};

// A position equal to the size is the end of the file and is allowed. If either query fails there
// is nothing to compare, and that is not an error here.
void CheckPosition(IQVFileArchive* a) {
    uint64_t position = 0;
    uint64_t size = 0;
    if (a->GetPosition(&position) == kQVResultOk && a->GetFileSize(&size) == kQVResultOk) {
        FW_FUZZ_CHECK(position <= size, "the position is past the end of the file");
    }
}

// One read operation chosen by op; its parameter is the high nibble.
void ReadOne(IQVFileArchive* a, uint8_t op) {
    // Runs from 0 to 15. The buffer sizes below are derived from it so that the largest, 1 + 15 *
    // 5 = 76, still leaves room in text for a guard byte.
    const unsigned param = op >> 4;
    char text[80];
    switch (op & 0x0F) {
        case 0: {
            // Going in, length is the buffer size with the terminator; coming out, it is the
            // number of characters without it. With param 3 it goes in as 16 and may come back as
            // at most 15, with the NUL at text[length].
            unsigned length = 1 + param * 5;
            std::memset(text, 0x7F, sizeof text);
            // A read refused at once leaves the length as it was.
            if (a->ReadString(text, &length) == kQVResultOk || length != 1 + param * 5) {
                FW_FUZZ_CHECK(length <= param * 5 && text[length] == '\0', "ReadString overran its buffer");
            }
            // The 0x7F fill makes the first byte behind the allowed buffer a guard, checked even
            // when the read was refused.
            FW_FUZZ_CHECK(text[1 + param * 5] == 0x7F, "ReadString wrote past its buffer");
            break;
        }
        case 1: {
            // Param 0 asks for zero bytes, and then text[0] itself is the guard that must stay
            // untouched.
            unsigned length = param * 5;
            std::memset(text, 0x7F, sizeof text);
            a->Read(text, &length);
            FW_FUZZ_CHECK(length <= param * 5 && text[param * 5] == 0x7F, "Read overran its buffer");
            break;
        }
        // The values from the numeric reads are dropped, and the variables are not looked at
        // afterwards because a read may fail. These cases only move the archive through content
        // that need not fit the type.
        case 2: {
            int8_t v8;
            int16_t v16;
            a->ReadInt8(&v8);
            a->ReadInt16(&v16);
            break;
        }
        case 3: {
            int32_t v32;
            int64_t v64;
            a->ReadInt32(&v32);
            a->ReadInt64(&v64);
            break;
        }
        case 4: {
            uint16_t u16;
            uint32_t u32;
            uint64_t u64;
            a->ReadUInt16(&u16);
            a->ReadUInt32(&u32);
            a->ReadUInt64(&u64);
            break;
        }
        case 5: {
            float f;
            double d;
            a->ReadFloat(&f);
            a->ReadDouble(&d);
            break;
        }
        case 6:
        case 7: {
            char c;
            // Makes 1 to 16 calls. Non-ASCII text takes several calls per character, so the loop
            // can stop inside one and leave the next operation to start from there.
            for (unsigned i = 0; i <= param; ++i) {
                a->ReadAnsiChar(&c);
            }
            break;
        }
        case 8: {
            char16_t w;
            a->ReadWideChar(&w);
            break;
        }
        case 9:
            // The offset runs from -8 to 7 and the origin from 0 to 2, both from the same nibble:
            // op 0x39 has param 3 and calls Seek(-5, 0). A refused seek is fine; CheckPosition
            // judges the position after the whole round.
            a->Seek(static_cast<int64_t>(param) - 8, param % 3);
            break;
        case 10:
            a->Seek(static_cast<int64_t>(param) * 7, 0);
            break;
        case 11: {
            int end = 0;
            a->IsEndOfFile(&end);
            unsigned mode = 0, code = 0;
            a->GetMode(&mode);
            a->GetEncoding(&code);
            break;
        }
        case 12: {
            IStreamIn* stream = nullptr;
            if (a->GetStreamIn(&stream) == kQVResultOk) {
                unsigned length = 1 + param * 4;
                stream->ReadString(text, &length);
                // An unchanged length is accepted as a refused read, as for the archive's own
                // ReadString.
                FW_FUZZ_CHECK(length <= param * 4 || length == 1 + param * 4,
                              "the stream's ReadString overran its buffer");
                // ReadString may have changed length, so it is set again before it serves as the
                // size for Read.
                length = param * 4;
                stream->Read(text, &length);
                FW_FUZZ_CHECK(length <= param * 4, "the stream's Read overran its buffer");
                // The stream is a reference of its own, separate from the one Held releases, and
                // has to be given back here.
                stream->Release();
            }
            break;
        }
        case 13:
            a->Flush();
            break;
        // Takes the low nibbles 14 and 15. Only the lowest bit of param counts, so op 0x1E
        // switches the setting on and 0x0E switches it off for the operations that follow.
        default: {
            int keep = 0;
            a->SetKeepTail(param & 1);
            a->GetKeepTail(&keep);
            break;
        }
    }
}

// A value written and read back. Texts are valid UTF-8 without NUL, so that every encoding can hold
// them; wide characters are no lone surrogates except in UTF-16.
struct Item {
    // Selects the typed call, 0 to 9. Items, WriteItem and ReadItemBack each switch on it and must
    // agree on every kind.
    uint8_t kind;
    // Holds all 64 bits from the input; narrower kinds write the low bits, and the read back
    // compares against the same truncation.
    uint64_t number;
    // Used by kinds 6, 8 and 9. For kind 9 it holds arbitrary bytes, NUL included, since they go
    // through Write and not through a text call.
    std::string text;
};

// The longest start of the text that is whole, valid UTF-8 characters without NUL.
std::string ValidText(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned length = Utf8SequenceLength(static_cast<uint8_t>(text[pos]));
        char32_t cp = 0;
        // The length is tested before decoding so that DecodeUtf8 is not given bytes past the end.
        // For "ab" followed by a lone 0xC3, the sequence needs 2 bytes at position 2 of 3, so the
        // result is "ab".
        if (text[pos] == '\0' || length == 0 || pos + length > text.size() ||
            !DecodeUtf8(text.data() + pos, length, &cp)) {
            break;
        }
        pos += length;
    }
    return text.substr(0, pos);
}

// Turns the rest of the input into at most 64 items, replacing values that the chosen encoding
// cannot carry. Without that, a correct archive would fail the round trip.
std::vector<Item> Items(fwfuzz::Input& in, bool utf16) {
    std::vector<Item> items;
    while (!in.Empty() && items.size() < 64) {
        // A braced list is evaluated from left to right, so the kind byte is read before the
        // number, which is the order Seeds writes them in.
        Item item{static_cast<uint8_t>(in.Byte() % 10), in.U64(), {}};
        if (item.kind == 6) {
            // The modulo keeps the code point within Unicode, but it can still land on a
            // surrogate: 0x11D800 becomes 0xD800 and is then replaced by 'x'.
            char32_t cp = static_cast<char32_t>(item.number % 0x110000);
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
                cp = 'x';
            }
            char bytes[4];
            item.text.assign(bytes, EncodeUtf8(cp, bytes));
        } else if (item.kind == 7) {
            item.number &= 0xFFFF;
            // UTF-16 stores any 16-bit unit as it is, so a lone surrogate survives there; in the
            // other encodings it is swapped for 'w'.
            if (!utf16 && item.number >= 0xD800 && item.number <= 0xDFFF) {
                item.number = 'w';
            }
        } else if (item.kind == 8) {
            item.text = ValidText(in.Text(40));
        } else if (item.kind == 9) {
            item.text = in.Text(32);
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool WriteItem(IQVFileArchive* a, const Item& item) {
    switch (item.kind) {
        case 0:
            return a->WriteInt8(static_cast<int8_t>(item.number)) == kQVResultOk;
        case 1:
            return a->WriteUInt16(static_cast<uint16_t>(item.number)) == kQVResultOk;
        case 2:
            return a->WriteInt32(static_cast<int32_t>(item.number)) == kQVResultOk;
        case 3:
            return a->WriteUInt64(item.number) == kQVResultOk;
        case 4:
            // The bits are taken over unchanged, so NaNs, infinities and denormals are written
            // too.
            return a->WriteFloat(std::bit_cast<float>(static_cast<uint32_t>(item.number))) == kQVResultOk;
        case 5:
            return a->WriteDouble(std::bit_cast<double>(item.number)) == kQVResultOk;
        case 6:
            // One call per UTF-8 byte, so a two-byte character is handed over in two halves and
            // the archive has to put it together.
            for (char c : item.text) {
                if (a->WriteAnsiChar(c) != kQVResultOk) {
                    return false;
                }
            }
            return true;
        case 7:
            return a->WriteWideChar(static_cast<char16_t>(item.number)) == kQVResultOk;
        case 8:
            // The text goes in as a C string, which is why ValidText cuts it at the first NUL.
            return a->WriteString(item.text.c_str()) == kQVResultOk;
        default:
            return a->Write(item.text.data(), static_cast<unsigned>(item.text.size())) == kQVResultOk;
    }
}

// Items must be read in the order they were written, with the same kinds, because the test relies
// on nothing in the file to separate them. One value that takes too many or too few bytes shifts
// all that follow.
void ReadItemBack(IQVFileArchive* a, const Item& item, size_t index) {
    const std::string where = "item " + std::to_string(index) + " of kind " + std::to_string(item.kind);
    uint64_t got = 0;
    bool ok = false;
    switch (item.kind) {
        case 0: {
            int8_t v = 0;
            ok = a->ReadInt8(&v) == kQVResultOk &&
                 static_cast<uint8_t>(v) == static_cast<uint8_t>(item.number);
            break;
        }
        case 1: {
            uint16_t v = 0;
            ok = a->ReadUInt16(&v) == kQVResultOk && v == static_cast<uint16_t>(item.number);
            break;
        }
        case 2: {
            int32_t v = 0;
            ok = a->ReadInt32(&v) == kQVResultOk &&
                 static_cast<uint32_t>(v) == static_cast<uint32_t>(item.number);
            break;
        }
        case 3:
            ok = a->ReadUInt64(&got) == kQVResultOk && got == item.number;
            break;
        case 4: {
            float v = 0;
            ok = a->ReadFloat(&v) == kQVResultOk &&
                 std::bit_cast<uint32_t>(v) == static_cast<uint32_t>(item.number);
            break;
        }
        case 5: {
            double v = 0;
            ok = a->ReadDouble(&v) == kQVResultOk && std::bit_cast<uint64_t>(v) == item.number;
            break;
        }
        case 6:
        case 8: {
            std::string text;
            char c = 0;
            // Counts UTF-8 bytes whatever the file's encoding, so a euro sign takes three reads
            // even from UTF-16. A failed read ends the loop early, and the short text then fails
            // the comparison.
            while (text.size() < item.text.size() && a->ReadAnsiChar(&c) == kQVResultOk) {
                text += c;
            }
            ok = text == item.text;
            break;
        }
        case 7: {
            char16_t v = 0;
            ok = a->ReadWideChar(&v) == kQVResultOk && v == static_cast<char16_t>(item.number);
            break;
        }
        default: {
            std::string bytes(item.text.size(), '\0');
            unsigned length = static_cast<unsigned>(bytes.size());
            // An empty item wrote nothing, so no read is made. It may stand at the end of the
            // file, where the result of a read would say nothing about the item.
            ok = item.text.empty() || (a->Read(bytes.data(), &length) == kQVResultOk &&
                                       length == bytes.size() && bytes == item.text);
            break;
        }
    }
    FW_FUZZ_CHECK(ok, where + " does not read back");
}

}  // namespace

// The input is a selector byte, the operations, the file content, and then the items. Seeds has to
// write the same fields in the same order with the same text limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    const uint8_t selector = in.Byte();
    const std::string ops = in.Text(48);
    const std::string content = in.Text(4096);
    const std::string path = fwfuzz::Scratch("archive.bin");

    // Any file, read in every encoding and raw.
    fwfuzz::WriteFile(path, content);
    // The bound is inclusive for the raw pass; the conditional below keeps kEncodings from being
    // indexed at that last step.
    for (size_t e = 0; e <= std::size(kEncodings); ++e) {
        const bool raw = e == std::size(kEncodings);
        Held held{
            OpenFileArchive(path.c_str(), kArchiveRead, raw ? kArchiveFlagRaw : 1, raw ? 0 : kEncodings[e])};
        // Refusing arbitrary content is a valid outcome here, unlike in the write pass below,
        // where a failed open is an error.
        if (held.archive == nullptr) {
            continue;
        }
        // The second round starts from the position and settings the first one left, so the same
        // operations meet a different state.
        for (int round = 0; round < 2; ++round) {
            for (char op : ops) {
                ReadOne(held.archive, static_cast<uint8_t>(op));
            }
            CheckPosition(held.archive);
        }
    }
    // The verdict is not checked, as arbitrary content has no expected answer; the call only has
    // to cope with it.
    unsigned kind = 0;
    IsTextFile(path.c_str(), &kind);

    // Values written in one encoding read back the same.
    const unsigned encoding = kWriteEncodings[selector % std::size(kWriteEncodings)];
    const bool utf16 = encoding == kEncodingUtf16 || encoding == kEncodingUtf16Big;
    std::vector<Item> items = Items(in, utf16);
    // Removes the content of the read pass, so that the writer starts a new file and no old bytes
    // or mark can mix with the items.
    unlink(path.c_str());
    {
        // The enclosing block releases the writer before the file is opened again for reading.
        Held out{OpenFileArchive(path.c_str(), kArchiveWrite, 1, encoding)};
        FW_FUZZ_CHECK(out.archive != nullptr, "a new file cannot be written");
        for (size_t i = 0; i < items.size(); ++i) {
            FW_FUZZ_CHECK(WriteItem(out.archive, items[i]),
                          "item " + std::to_string(i) + " cannot be written");
        }
    }
    // A file without a mark is read as ANSI; the others are told by their mark.
    Held back{OpenFileArchive(path.c_str(), kArchiveRead, 1, encoding == kEncodingAnsi ? kEncodingAnsi : 0)};
    FW_FUZZ_CHECK(back.archive != nullptr, "the written file cannot be opened");
    unsigned code = 0;
    back.archive->GetEncoding(&code);
    // Checked before the items, since a wrongly detected encoding would otherwise show up as a
    // misleading failure of some item. It also holds for a file with no items.
    FW_FUZZ_CHECK(code == encoding, "the written file reads in encoding " + std::to_string(code));
    for (size_t i = 0; i < items.size(); ++i) {
        ReadItemBack(back.archive, items[i], i);
    }
    uint8_t extra = 0;
    // Demands the end-of-file result itself; another error is not enough. This catches a
    // terminator or padding written after the last value.
    FW_FUZZ_CHECK(back.archive->ReadUInt8(&extra) == kQVResultEndOfFile, "bytes follow the last value");
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    std::vector<std::string> seeds;
    // The length is given because the text contains NULs. The literal is split after \xFE because
    // the A would otherwise be read as another hex digit of that escape.
    const std::string utf16le(
        "\xFF\xFE"
        "A\0\xE9\0z\0\x04\x03\x02\x01",
        12);
    const std::string utf16be("\xFE\xFF\0A\0\xE9\0z\x01\x02\x03\x04", 12);
    const std::string utf8 =
        "\xEF\xBB\xBF"
        "A\xC3\xA9z\x04\x03\x02\x01";
    const std::string ansi = "plain text\r\nsecond line\twith tab\r\n";
    // The low nibbles reach every case of ReadOne but the float one. The last byte, 0xF0, is
    // ReadString with the largest buffer, 76.
    const std::string ops("\x00\x10\x21\x32\x43\x54\x06\x17\x28\x39\x1A\x0B\x4C\x0D\x0E\xF0", 16);
    const char* contents[] = {utf16le.c_str(), utf16be.c_str(), utf8.c_str(), ansi.c_str()};
    const size_t lengths[] = {utf16le.size(), utf16be.size(), utf8.size(), ansi.size()};
    // The counter picks both the write encoding and the content, but the two need not match, as
    // the content is read in every encoding anyway.
    for (uint8_t e = 0; e < 4; ++e) {
        fwfuzz::SeedWriter w;
        w.Byte(e).Text(ops, 48).Text(std::string_view(contents[e], lengths[e]), 4096);
        for (uint8_t kind = 0; kind < 10; ++kind) {
            // Each kind gets its own number, so a mixed-up value shows. For kind 7 the low 16 bits
            // are 0xCDEF + 0x7777, cut to 0x4566, which is no surrogate.
            w.Byte(kind).U64(0x0123456789ABCDEFull + kind * 0x1111);
            if (kind == 8) {
                // Has characters of one, two, three and four UTF-8 bytes; the last needs a
                // surrogate pair in UTF-16. Only kinds 8 and 9 are followed by a text, just as
                // Items reads them.
                w.Text("text \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 40);
            } else if (kind == 9) {
                w.Text(std::string("\x00\xFF\xFE raw", 7), 32);
            }
        }
        seeds.push_back(w.str());
    }
    return seeds;
}
