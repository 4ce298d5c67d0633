// An ELF file's memory for people and programs: its sections with their
// run and load addresses and what each counts toward, the regions with
// their use, reserve and budget, and the totals of flash, static RAM and
// the stack and heap reservation.
#ifndef MURVELIN_ELF_REPORT_H
#define MURVELIN_ELF_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "elf/elf_memory.h"
#include "map/regions.h"
#include "verlauf/render/output_form.h"

namespace murvelin {

struct elf_region_use {
    const region *r;
    std::uint64_t used = 0, reserved = 0;
};

// What lies in each region: a section by its run address, and by its load
// address too where that is another (.data counts in flash and in RAM).
std::vector<elf_region_use> elf_use_of(const elf_memory &m,
                                       const std::vector<region> &all);

struct elf_view {
    const char *file;
    const elf_file *e;
    const elf_memory *m;
    std::vector<elf_region_use> regions;
    unsigned warn;
};

std::string elf_table(const elf_view &v);
std::string elf_json(const elf_view &v);

// The report in form: JSON, or the table for any other form.
void write(std::FILE *out, const elf_view &v, output_form form);

// 1 where a region is over its budget (used and reserved together).
int elf_status(const elf_view &v);

} // namespace murvelin

#endif
