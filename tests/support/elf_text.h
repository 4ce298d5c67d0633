// An ELF file held in memory as the reader takes its bytes: for the unit
// tests of the ELF reader and of the symbols.
#ifndef MURVELIN_TEST_ELF_TEXT_H
#define MURVELIN_TEST_ELF_TEXT_H

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "elf/elf_file.h"

inline std::string file_text(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
}

inline bool from_text(void *arg, std::uint64_t at, void *to, std::size_t n)
{
    const auto &t = *static_cast<const std::string *>(arg);
    if (at > t.size() || n > t.size() - at)
        return false;
    std::memcpy(to, t.data() + at, n);
    return true;
}

// The text t as the reader's source.
inline murvelin::elf_source source_of(const std::string &t)
{
    return {t.size(), from_text, const_cast<std::string *>(&t)};
}

#endif
