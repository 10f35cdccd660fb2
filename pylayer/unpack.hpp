// `a, b = value`: unpacking a value that Python code handed over, with the
// interpreter's own checks and texts.
#pragma once

#include <array>
#include <cstddef>

#include "pylayer/ref.hpp"

namespace qv {

// Fills out[0..count) from `value` as `out[0], ..., out[count-1] = value`
// does: a value that can't be iterated, or that gives fewer or more items,
// raises the interpreter's TypeError or ValueError.
void unpack_into(PyObject* value, Ref* out, std::size_t count);

template <std::size_t N>
std::array<Ref, N> unpack(PyObject* value) {
    static_assert(N > 0, "unpacking takes at least one target");
    std::array<Ref, N> items;
    unpack_into(value, items.data(), N);
    return items;
}

}  // namespace qv
