#pragma once

#include <cstddef>

namespace Utf8 {

// The UTF-8 sequence that starts at p (left bytes from p on, at least one):
// how long it must be, and how many of its bytes, from the first, form a
// valid start of it. A byte that cannot begin a sequence (ASCII included)
// has length 0 and valid 0; the sequence is whole when valid == length > 0.
struct Sequence {
    std::size_t length = 0;
    std::size_t valid = 0;
};

inline Sequence sequenceAt(const unsigned char *p, std::size_t left)
{
    const unsigned char b = p[0];
    Sequence s;
    // The second byte's range narrows after four lead bytes: no overlong
    // forms, no surrogates, nothing above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        s.length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        s.length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        s.length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return s;
    }
    s.valid = 1;
    while (s.valid < s.length && s.valid < left) {
        const unsigned char next = p[s.valid];
        if (s.valid == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80)
            break;
        ++s.valid;
    }
    return s;
}

}  // namespace Utf8
