// Closing a file on the way out of an error, as a with-block's exit does,
// except that the first error is the one that goes on.
#pragma once

#include "pylayer/ref.hpp"

namespace qv {

// Chains `later`, an error raised while `first` was on its way out, to
// `first` as its __context__. Whatever context `first` had already goes to
// the end of `later`'s own context chain, so nothing of either chain is
// lost; a chain that already holds the other error is not made circular.
void chain_context(PyObject* first, Ref later);

// To be called while the error of a failed use of `file` is set: calls
// file.close(), and when that fails too, chains its error to the first one.
// The first error stays set for the caller to raise.
void close_keeping_error(PyObject* file);

// Runs `use()`, then closes `file` as a with-block does: on success the
// close's own error is raised; when `use` fails, the file is closed with
// close_keeping_error and the error of `use` goes on.
template <typename Use>
void with_file(PyObject* file, Use&& use);

}  // namespace qv

#include "pylayer/pyops.hpp"
#include "pylayer/looked_up_names.hpp"

namespace qv {

template <typename Use>
void with_file(PyObject* file, Use&& use) {
    try {
        use();
    } catch (const PythonError&) {
        close_keeping_error(file);
        throw;
    }
    call_method(file, layer_names::kClose, {});
}

}  // namespace qv
