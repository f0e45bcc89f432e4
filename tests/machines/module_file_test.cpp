// The module check on truncated and corrupted copies of the real window module.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "machines/module_file.h"

namespace stundenring {
namespace {

using Bytes = std::vector<std::uint8_t>;

// At most `most` bytes are kept, counted before each one is added, so the test reads just the
// start of /proc/self/exe. A file that cannot be opened gives an empty vector and no error, so the
// test must check the module's size before decoding it.
Bytes read_file(const char* path, std::size_t most = std::numeric_limits<std::size_t>::max()) {
    std::ifstream file(path, std::ios::binary);
    Bytes bytes;
    std::istreambuf_iterator<char> in(file), end;
    for (; in != end && bytes.size() < most; ++in)
        bytes.push_back(static_cast<std::uint8_t>(*in));
    return bytes;
}

// What the program would conclude from the file `bytes`, read as the program reads it.
std::optional<std::string> fault_of(const Bytes& bytes, const Bytes& program_start) {
    // The check gets no more than the first module_start_bytes of the contents, but the full size
    // beside them, so it can tell a table outside the part read from one outside the file.
    const std::size_t start = std::min(bytes.size(), module_start_bytes);
    return module_fault({bytes.data(), start}, bytes.size(), program_start);
}

// The type of the value sets how many bytes are overwritten, so callers give each constant the
// width of its ELF field, such as std::uint16_t for e_phnum. A plain int there would spill two
// bytes into the next field. The offset is not checked against the vector's size.
template <typename Field>
void poke(Bytes& bytes, std::size_t offset, Field value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Copied out with memcpy because a byte vector holds no Elf64_Ehdr object to point at. The caller
// must make sure that at least sizeof(Elf64_Ehdr) bytes are there.
Elf64_Ehdr header_of(const Bytes& bytes) {
    Elf64_Ehdr header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

// An index equal to e_phnum gives the offset just past the table, which serves as one of the
// cutting points. With a table at 64 and entries of 56 bytes, index 2 lies at 176.
std::size_t segment_offset(const Bytes& bytes, std::size_t index) {
    return header_of(bytes).e_phoff + index * sizeof(Elf64_Phdr);
}

std::vector<Elf64_Phdr> segments_of(const Bytes& bytes) {
    std::vector<Elf64_Phdr> segments(header_of(bytes).e_phnum);
    for (std::size_t i = 0; i < segments.size(); ++i)
        std::memcpy(&segments[i], bytes.data() + segment_offset(bytes, i), sizeof segments[i]);
    return segments;
}

// Where the first loadable segment's header is, and where the last segment ends in the file.
std::size_t first_load_header(const Bytes& bytes) {
    // Without a PT_LOAD entry the search ends at segments.end() and the result is the offset just
    // past the table, so the module must have one.
    const auto segments = segments_of(bytes);
    const auto load = std::find_if(segments.begin(), segments.end(),
                                   [](const Elf64_Phdr& s) { return s.p_type == PT_LOAD; });
    return segment_offset(bytes, static_cast<std::size_t>(load - segments.begin()));
}

// Takes the furthest end over segments of every type, as the table need not be in order of file
// offset. A file cut to this length still holds the contents of all segments.
std::size_t segments_end(const Bytes& bytes) {
    std::size_t end = 0;
    for (const Elf64_Phdr& segment : segments_of(bytes))
        end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
    return end;
}

TEST(ModuleFileTest, RefusesTruncatedAndCorruptedCopiesOfTheWindowModule) {
    const Bytes module = read_file(STUNDENRING_TEST_WINDOW_MODULE);
    const Bytes program = read_file("/proc/self/exe", program_start_bytes);
    ASSERT_GT(module.size(), sizeof(Elf64_Ehdr)) << STUNDENRING_TEST_WINDOW_MODULE;
    ASSERT_EQ(module[EI_CLASS], ELFCLASS64) << "the table's copies are made for 64-bit files";
    const std::size_t end = segments_end(module);
    ASSERT_LT(end, module.size()) << "section headers and symbols follow the segments";
    const std::size_t load = first_load_header(module);

    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        const char* fault;  // the start of the reason, or nullptr for a loadable file
    };
    // This is 2^64 - 8, so adding a size of 8 or more wraps around: with 4096 the sum is 4088,
    // which would look like a place inside the file.
    constexpr std::uint64_t far = std::numeric_limits<std::uint64_t>::max() - 7;
    const auto cut = [](std::size_t size) { return [size](Bytes& b) { b.resize(size); }; };
    // Two cuts mark the boundary from both sides: a file of exactly `end` bytes is accepted, one
    // of end - 1 is refused.
    const Case cases[] = {
        {"intact", [](Bytes&) {}, nullptr},
        {"with bytes appended", [](Bytes& b) { b.resize(b.size() + 4096, 0xAB); }, nullptr},
        {"only the section headers cut off", cut(end), nullptr},
        {"empty", cut(0), "not an ELF file"},
        {"cut in the identification", cut(10), "not an ELF file"},
        {"cut in the header", cut(40), "shorter than an ELF header"},
        {"the header alone", cut(sizeof(Elf64_Ehdr)), "program headers beyond"},
        {"cut in the program headers", cut(load + 8), "program headers beyond"},
        {"cut after the program headers", cut(segment_offset(module, header_of(module).e_phnum)),
         "a segment beyond"},
        {"cut in half", cut(module.size() / 2), "a segment beyond"},
        {"one byte short of its last segment", cut(end - 1), "a segment beyond"},
        {"no magic", [](Bytes& b) { b[1] = 'X'; }, "not an ELF file"},
        {"32-bit class", [](Bytes& b) { b[EI_CLASS] = ELFCLASS32; }, "another ELF class"},
        {"big-endian", [](Bytes& b) { b[EI_DATA] = ELFDATA2MSB; }, "another ELF class"},
        {"another machine",
         [](Bytes& b) { poke(b, offsetof(Elf64_Ehdr, e_machine), std::uint16_t{EM_RISCV}); },
         "made for another machine"},
        {"an executable",
         [](Bytes& b) { poke(b, offsetof(Elf64_Ehdr, e_type), std::uint16_t{ET_EXEC}); },
         "not a shared object"},
        {"no program headers",
         [](Bytes& b) { poke(b, offsetof(Elf64_Ehdr, e_phnum), std::uint16_t{0}); },
         "no usable program headers"},
        {"program headers of another size",
         [](Bytes& b) { poke(b, offsetof(Elf64_Ehdr, e_phentsize), std::uint16_t{32}); },
         "no usable program headers"},
        {"program headers far beyond the end",
         [=](Bytes& b) { poke(b, offsetof(Elf64_Ehdr, e_phoff), far); }, "program headers beyond"},
        {"program headers past the part read",
         [](Bytes& b) {
             // The file is made long enough, with zeros if need be, that the table's new place at
             // module_start_bytes is inside it. Otherwise the copy could be refused for a table
             // beyond the end of the file.
             b.resize(std::max(b.size(), 2 * module_start_bytes));
             poke(b, offsetof(Elf64_Ehdr, e_phoff), std::uint64_t{module_start_bytes});
         },
         "program headers far from"},
        {"a segment whose offset wraps around",
         [=](Bytes& b) { poke(b, load + offsetof(Elf64_Phdr, p_offset), far); },
         "a segment beyond"},
        {"a segment longer than the file",
         [=](Bytes& b) { poke(b, load + offsetof(Elf64_Phdr, p_filesz), far); },
         "a segment beyond"},
        {"a segment larger in the file than in memory",
         [=](Bytes& b) { poke(b, load + offsetof(Elf64_Phdr, p_memsz), std::uint64_t{1}); },
         "a segment larger"},
        {"no loadable segment",
         [](Bytes& b) {
             // The entries are retyped and not removed, so the table keeps its count and place and
             // only the lack of a PT_LOAD is left to find.
             for (std::size_t i = 0; i < header_of(b).e_phnum; ++i)
                 poke(b, segment_offset(b, i) + offsetof(Elf64_Phdr, p_type),
                      std::uint32_t{PT_NOTE});
         },
         "no loadable segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the intact module, so no damage carries over to the next.
        Bytes copy = module;
        c.change(copy);
        const auto fault = fault_of(copy, program);
        if (c.fault == nullptr) {
            EXPECT_FALSE(fault.has_value()) << *fault;
        } else {
            // This must stop the test on an empty result, since the next line dereferences it.
            // Only the start of the reason is compared there, which leaves its details free to
            // vary.
            ASSERT_TRUE(fault.has_value());
            EXPECT_TRUE(fault->starts_with(c.fault)) << *fault;
        }
    }
    EXPECT_EQ(fault_of(module, {}), "the program's own header is unreadable");
}

}  // namespace
}  // namespace stundenring
