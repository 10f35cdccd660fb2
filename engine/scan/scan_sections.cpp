// scan_n_sections: watches the table until a wheel section has had no hit in
// the latest `scan_times` results, and names the first such section.
#include "engine/model/layout.hpp"
#include "engine/scan/pass_loop.hpp"

namespace qv::engine {

namespace {

const scan::Group kGroups[] = {
    {Op::get_section, &layout::kSectionALabel},
    {Op::get_section, &layout::kSectionBLabel},
    {Op::get_section, &layout::kSectionCLabel},
};

}  // namespace

Ref scan_n_sections(const Params<Op::scan_n_sections>& p) {
    scan::Trigger trigger = scan::watch(p, kGroups, std::size(kGroups));
    // Only one section is staked at a time: the first absent one, A before B
    // before C.
    Ref index = Ref::checked(PyLong_FromLong(trigger.absent.front()));
    return Ref::checked(PyTuple_Pack(2, index.get(), trigger.numbers.get()));
}

}  // namespace qv::engine
