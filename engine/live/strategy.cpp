// Quorvex_Strategy: one live run at a table, from start-up to the report.
#include "engine/live/run.hpp"
#include "pylayer/signals.hpp"

namespace qv::engine {

Ref Quorvex_Strategy(const Params<Op::Quorvex_Strategy>& p) {
    live::RunState run;
    live::start_up(run, p);
    while (live::run_may_go_on(run)) {
        check_signals();  // Rulvanta's operations may be C functions, which never ask
        if (live::betting_cycle(run)) {
            live::settle(run);
        }
    }
    live::end_of_run(run);
    return Ref::borrow(Py_None);
}

}  // namespace qv::engine
