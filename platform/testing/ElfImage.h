// A minimal little-endian ELF file image with named sections, for tests and fuzz seeds of readers
// that find a section in a module file. Layout: the file header, the sections' bytes one after
// another, the section-name table, then the section header table (entry 0 is the null section,
// the given sections follow from 1, the name table comes last).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/ByteOrder.h"

namespace fwtest {

struct ElfSectionSpec {
    std::string name;
    std::string data;
    uint32_t type = 1;  // SHT_PROGBITS
};

struct ElfImage {
    std::string bytes;
    bool is64 = true;
    size_t tableOffset = 0;
    size_t entrySize = 0;
    size_t sectionCount = 0;

    // Where the header of section index starts, and where its fields lie in it.
    size_t HeaderOf(size_t index) const { return tableOffset + index * entrySize; }
    size_t NameField(size_t index) const { return HeaderOf(index); }
    size_t TypeField(size_t index) const { return HeaderOf(index) + 4; }
    size_t OffsetField(size_t index) const { return HeaderOf(index) + (is64 ? 24 : 16); }
    size_t SizeField(size_t index) const { return HeaderOf(index) + (is64 ? 32 : 20); }
    // The file header's fields.
    size_t TableOffsetField() const { return is64 ? 0x28 : 0x20; }
    size_t EntrySizeField() const { return is64 ? 0x3A : 0x2E; }
    size_t CountField() const { return is64 ? 0x3C : 0x30; }
    size_t NamesIndexField() const { return is64 ? 0x3E : 0x32; }

    void Put16(size_t at, uint16_t v) { base::StoreLe16(Data(at), v); }
    void Put32(size_t at, uint32_t v) { base::StoreLe32(Data(at), v); }
    // An address-sized field: 64 bits in a 64-bit image, else 32.
    void PutWord(size_t at, uint64_t v) {
        if (is64) {
            base::StoreLe64(Data(at), v);
        } else {
            base::StoreLe32(Data(at), static_cast<uint32_t>(v));
        }
    }

private:
    uint8_t* Data(size_t at) { return reinterpret_cast<uint8_t*>(bytes.data()) + at; }
};

inline ElfImage BuildElfImage(bool is64, const std::vector<ElfSectionSpec>& sections) {
    ElfImage image;
    image.is64 = is64;
    const size_t headerSize = is64 ? 64 : 52;
    image.entrySize = is64 ? 64 : 40;
    image.sectionCount = sections.size() + 2;

    std::string names(1, '\0');
    std::vector<size_t> nameOffsets, dataOffsets;
    std::string body;
    for (const ElfSectionSpec& s : sections) {
        nameOffsets.push_back(names.size());
        names += s.name + '\0';
        dataOffsets.push_back(headerSize + body.size());
        body += s.data;
    }
    const size_t namesName = names.size();
    names += std::string(".shstrtab") + '\0';
    const size_t namesOffset = headerSize + body.size();
    image.tableOffset = namesOffset + names.size();

    image.bytes.assign(headerSize, '\0');
    image.bytes += body + names;
    image.bytes.append(image.sectionCount * image.entrySize, '\0');
    image.bytes.replace(0, 4,
                        "\x7F"
                        "ELF");
    image.bytes[4] = static_cast<char>(is64 ? 2 : 1);
    image.bytes[5] = 1;  // little-endian
    image.bytes[6] = 1;  // version
    image.PutWord(image.TableOffsetField(), image.tableOffset);
    image.Put16(image.EntrySizeField(), static_cast<uint16_t>(image.entrySize));
    image.Put16(image.CountField(), static_cast<uint16_t>(image.sectionCount));
    image.Put16(image.NamesIndexField(), static_cast<uint16_t>(image.sectionCount - 1));

    auto header = [&](size_t index, size_t name, uint32_t type, size_t offset, size_t size) {
        image.Put32(image.NameField(index), static_cast<uint32_t>(name));
        image.Put32(image.TypeField(index), type);
        image.PutWord(image.OffsetField(index), offset);
        image.PutWord(image.SizeField(index), size);
    };
    for (size_t i = 0; i < sections.size(); ++i)
        header(i + 1, nameOffsets[i], sections[i].type, dataOffsets[i], sections[i].data.size());
    header(image.sectionCount - 1, namesName, 3 /* SHT_STRTAB */, namesOffset, names.size());
    return image;
}

}  // namespace fwtest
