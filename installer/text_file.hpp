// Reading and rewriting Rulvanta's page and script as the interpreter's own
// text files: the default encoding both ways, every line end read as a line
// feed, every line feed written as the platform's line end.
#pragma once

#include "pylayer/ref.hpp"

namespace qv::installer {

// open(path).readlines(), the file closed again whatever happens.
Ref read_lines(PyObject* path);

// Replaces the file's content by the elements of `lines`, written one after
// the other. The new content goes to a temporary file in the same folder
// first, which then takes the file's place in one step, so that a failed
// write (a full disk, a text that can't be encoded, a non-text element)
// leaves the old content as it was and no temporary file behind.
void rewrite(PyObject* path, PyObject* lines);

}  // namespace qv::installer
