#pragma once
// Whether two readers of a path's parts (anything with `bool next(std::string_view&)`) give the same
// parts in the same order from where they stand.

#include <string_view>

namespace ondrel::text {

template <class Cursor>
bool same_part_sequence(Cursor& a, Cursor& b) {
    std::string_view x;
    std::string_view y;
    for (;;) {
        const bool more_a = a.next(x);
        const bool more_b = b.next(y);
        if (more_a != more_b) return false;
        if (!more_a) return true;
        if (x != y) return false;
    }
}

}  // namespace ondrel::text
