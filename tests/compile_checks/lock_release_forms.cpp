// The four forms of work that without_interpreter_lock runs must build:
// with or without the Checkpoint, with or without a result (the sizing
// module instantiates only one of them). cmake/CompileChecks.cmake compiles
// this file.
#include <vector>

#include "pylayer/lock_release.hpp"

namespace qv::check {

double forms(const std::vector<double>& values) {
    double sum = 0;
    without_interpreter_lock([&] { sum += values.front(); });
    without_interpreter_lock([&](Checkpoint& checkpoint) {
        for (double v : values) {
            checkpoint();
            sum += v;
        }
    });
    sum += without_interpreter_lock([&] { return values.back(); });
    sum += without_interpreter_lock([&](Checkpoint& checkpoint) {
        checkpoint();
        return static_cast<double>(values.size());
    });
    return sum;
}

}  // namespace qv::check
