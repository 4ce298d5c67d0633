// The fuzzer's input as an ELF reader's source: a read outside the bytes
// aborts, since every reader checks its offsets before it reads.
#ifndef MURVELIN_FUZZ_BYTES_H
#define MURVELIN_FUZZ_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace murvelin {

struct fuzz_bytes {
    const std::uint8_t *data;
    std::size_t size;
};

inline bool from_fuzz_bytes(void *arg, std::uint64_t at, void *to,
                            std::size_t n)
{
    const auto &b = *static_cast<const fuzz_bytes *>(arg);
    if (at > b.size || n > b.size - at)
        std::abort();
    std::memcpy(to, b.data + at, n);
    return true;
}

} // namespace murvelin

#endif
