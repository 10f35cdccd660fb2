// Native values made into interpreter objects, for the player's answers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "pylayer/ref.hpp"

namespace qv::lab {

Ref int_of(__int128 value);
Ref text_of(const std::string& text);
// {str(key): count} of a histogram.
Ref counts_of(const std::map<std::int64_t, std::int64_t>& histogram);
// dict[key] = value, the value taken over.
void put(PyObject* dict, const char* key, Ref value);
// A whole number the caller gives, as a native __int128 within int64's
// range; the interpreter's TypeError or OverflowError otherwise.
__int128 seed_of(PyObject* value);
// A count from 0 to `most`.
long long count_of(PyObject* value, long long most);

}  // namespace qv::lab
