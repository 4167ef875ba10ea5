// Each shared library exports zor_load and zor_entry and nothing else: read
// from the dynamic symbol table of the built file.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Names of the symbols the file defines and makes visible to other objects.
std::set<std::string> exported_symbols(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // The size is tested first, so that neither the magic bytes nor the class byte is read past the
  // end of a short file.
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
      file[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << path << " is not a 64-bit ELF file";
    return names;
  }
  // Subtracting avoids the overflow that offset + size could have. In a file of 100 bytes, offset
  // 90 with size 20 fails because 20 > 10.
  auto fits = [&](uint64_t offset, uint64_t size) {
    return offset <= file.size() && size <= file.size() - offset;
  };
  Elf64_Ehdr header;
  // Copied out, since the byte buffer need not be aligned for the ELF structures.
  std::memcpy(&header, file.data(), sizeof header);
  if (!fits(header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr))) {
    ADD_FAILURE() << "section table out of the file";
    return names;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  int tables = 0;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNSYM) continue;
    ++tables;
    // For a dynamic symbol table sh_link is the index of its string table. A break leaves the
    // names incomplete, and the caller's comparison fails.
    if (section.sh_link >= sections.size()) break;
    const Elf64_Shdr& strings = sections[section.sh_link];
    if (!fits(section.sh_offset, section.sh_size) || !fits(strings.sh_offset, strings.sh_size)) break;
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, file.data() + section.sh_offset + at, sizeof symbol);
      int binding = ELF64_ST_BIND(symbol.st_info);
      int visibility = ELF64_ST_VISIBILITY(symbol.st_other);
      // Skips imports, local symbols, hidden and internal ones, and names that start outside the
      // string table.
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
          (visibility != STV_DEFAULT && visibility != STV_PROTECTED) || symbol.st_name >= strings.sh_size)
        continue;
      const char* name = file.data() + strings.sh_offset + symbol.st_name;
      // The bound stops a name without a closing zero at the end of the table.
      names.insert(std::string(name, strnlen(name, strings.sh_size - symbol.st_name)));
    }
  }
  EXPECT_EQ(tables, 1) << path << ": dynamic symbol tables";
  return names;
}

TEST(SharedLibraryExports, OnlyTheLoadAndTheEntry) {
  for (const char* path : {ZOR_PANELMOD_PATH, ZOR_UTILMOD_PATH}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(exported_symbols(path), (std::set<std::string>{"zor_entry", "zor_load"}));
  }
}

}  // namespace
