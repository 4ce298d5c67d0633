// A growing buffer of the C library for output whose length is not known
// before (a child program's): both platforms read into it alike.
#ifndef MURVELIN_ROOM_H
#define MURVELIN_ROOM_H

#include <cstddef>
#include <cstdlib>

// Room for at least 4 KiB more after used bytes of *buf, which holds room
// bytes: doubled (from 64 KiB) with realloc. false when memory ran out;
// *buf then stays as it was.
inline bool make_room(char **buf, std::size_t used, std::size_t &room)
{
    if (room - used >= 4096)
        return true;
    std::size_t more = room == 0 ? 65536 : room * 2;
    auto *grown = static_cast<char *>(std::realloc(*buf, more));
    if (grown == nullptr)
        return false;
    *buf = grown;
    room = more;
    return true;
}

#endif
