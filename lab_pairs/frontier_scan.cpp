// The frontier's pairs decided natively (frontier_scan): for each candidate
// row i, the rows j of `order` in turn, as ranking.frontier takes them,
// until one beats i on both the chance of "Won" and the mean gain.
//
// Every decision must be the one the Python code makes in doubles. The
// comparison on "Won" is made of counts below 2**53, so its doubles are
// the very ones Python computes (an int divided by an int below 2**53 is
// one double division there too). The gain's variance divides the square
// of a sum that passes 2**53, which Python rounds once, exactly; here it is
// worked out in long double with a bound on how far Python's doubles can
// lie from it, and a comparison within twice that bound of 0 is left to
// Python (the candidate's entry says where to go on). Sums that do not fit
// 64 bits are left to Python too.
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "lab_pairs/operations.hpp"
#include "pylayer/pyops.hpp"

namespace qv::lab_pairs {

namespace {

constexpr long long kBeaten = -1;
constexpr long long kNotBeaten = -2;
constexpr std::int64_t kExact = std::int64_t{1} << 53;

Py_ssize_t index_of(PyObject* obj) {
    Ref index = Ref::checked(PyNumber_Index(obj));
    const Py_ssize_t value = PyNumber_AsSsize_t(index.get(), PyExc_OverflowError);
    if (value == -1 && PyErr_Occurred()) {
        throw_error();
    }
    return value;
}

std::vector<double> doubles_of(PyObject* sequence, std::size_t expected, const char* what) {
    Ref items = Ref::checked(PySequence_Tuple(sequence));
    if (static_cast<std::size_t>(PyTuple_GET_SIZE(items.get())) != expected) {
        raise_format(PyExc_ValueError, "%s must have one figure per candidate", what);
    }
    std::vector<double> out;
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(items.get()); ++k) {
        const double value = PyFloat_AsDouble(PyTuple_GET_ITEM(items.get(), k));
        if (value == -1.0 && PyErr_Occurred()) {
            throw_error();
        }
        out.push_back(value);
    }
    return out;
}

// One pair's five sums as 64-bit numbers, or false when some item is not
// an exact int that fits.
bool pair_fields(PyObject* sums, std::size_t at, std::int64_t (&out)[kWidth]) {
    for (std::size_t k = 0; k < kWidth; ++k) {
        PyObject* item = PyTuple_GET_ITEM(sums, static_cast<Py_ssize_t>(at + k));
        if (!PyLong_CheckExact(item)) {
            return false;
        }
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
        if (overflow != 0) {
            return false;
        }
        out[k] = value;
    }
    return true;
}

enum class Verdict { beats, does_not, unsure };

// Whether `top` beats `row` on "Won" at z: ranking.paired's "won" high end below 0.
Verdict beats_on_won(std::int64_t n, std::int64_t only_row, std::int64_t only_top, double z) {
    if (n >= kExact || only_row < 0 || only_top < 0 || only_row + only_top >= kExact) {
        return Verdict::unsure;
    }
    const double dn = static_cast<double>(n);
    const double diff = static_cast<double>(only_row - only_top) / dn;
    const double variance = std::max(0.0, static_cast<double>(only_row + only_top) / dn - diff * diff) / dn;
    const double half = z * std::sqrt(variance);
    return diff + half < 0 ? Verdict::beats : Verdict::does_not;
}

// Whether `top` beats `row` on the mean gain at z (diff_sum: row less top).
Verdict beats_on_gain(std::int64_t n, std::int64_t diff_sum, std::int64_t square_sum, double z) {
    if (n >= kExact || diff_sum >= kExact || diff_sum <= -kExact) {
        return Verdict::unsure;
    }
    const double diff = static_cast<double>(diff_sum) / static_cast<double>(n);
    if (n == 1) {
        return diff < 0 ? Verdict::beats : Verdict::does_not;
    }
    using Wide = long double;
    const Wide ln = static_cast<Wide>(n);
    const Wide squared = static_cast<Wide>(diff_sum) * static_cast<Wide>(diff_sum) / ln;
    const Wide square = static_cast<Wide>(square_sum);
    const Wide variance = std::max(Wide{0}, (square - squared) / (ln - 1)) / ln;
    const Wide half = static_cast<Wide>(z) * std::sqrt(variance);
    const Wide high = static_cast<Wide>(diff) + half;
    // how far Python's doubles can lie from these figures: a few roundings
    // of each term, carried through the square root
    const Wide eps = std::numeric_limits<double>::epsilon();
    const Wide spread = 8 * eps * (square + squared) / ((ln - 1) * ln) + 8 * eps * variance;
    const Wide root_error = static_cast<Wide>(z) * (std::sqrt(variance + spread) -
                                                     std::sqrt(std::max(Wide{0}, variance - spread)));
    const Wide bound = root_error + 8 * eps * (std::fabs(static_cast<Wide>(diff)) + half) +
                       std::numeric_limits<double>::denorm_min();
    if (std::fabs(high) <= 2 * bound) {
        return Verdict::unsure;
    }
    return high < 0 ? Verdict::beats : Verdict::does_not;
}

std::size_t slot(std::size_t i, std::size_t j, std::size_t count) {
    return kWidth * (i * (2 * count - i - 1) / 2 + (j - i - 1));
}

}  // namespace

Ref frontier_scan(const Params<Op::frontier_scan>& p) {
    Ref sums = Ref::checked(PySequence_Tuple(p.sums));
    const Py_ssize_t count = index_of(p.count);
    if (count < 0 || PyTuple_GET_SIZE(sums.get()) != count * (count - 1) / 2 * static_cast<Py_ssize_t>(kWidth)) {
        raise(PyExc_ValueError, "sums must hold five sums per pair of the count's combinations");
    }
    Ref candidate_items = Ref::checked(PySequence_Tuple(p.candidates));
    Ref order_items = Ref::checked(PySequence_Tuple(p.order));
    const auto n_candidates = static_cast<std::size_t>(PyTuple_GET_SIZE(candidate_items.get()));
    std::vector<std::size_t> candidates, order;
    std::unordered_map<std::size_t, std::size_t> position;   // combination: its place among the candidates
    for (std::size_t k = 0; k < n_candidates; ++k) {
        const Py_ssize_t i = index_of(PyTuple_GET_ITEM(candidate_items.get(), static_cast<Py_ssize_t>(k)));
        if (i < 0 || i >= count || position.count(static_cast<std::size_t>(i)) != 0) {
            raise(PyExc_ValueError, "candidates must be distinct combinations below count");
        }
        candidates.push_back(static_cast<std::size_t>(i));
        position[static_cast<std::size_t>(i)] = k;
    }
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(order_items.get()); ++k) {
        const Py_ssize_t j = index_of(PyTuple_GET_ITEM(order_items.get(), k));
        if (j < 0 || position.count(static_cast<std::size_t>(j)) == 0) {
            raise(PyExc_ValueError, "order must list candidates");
        }
        order.push_back(static_cast<std::size_t>(j));
    }
    const std::vector<double> won = doubles_of(p.won, n_candidates, "won");
    const std::vector<double> gain = doubles_of(p.gain, n_candidates, "gain");
    const double z = PyFloat_AsDouble(p.z);
    if (z == -1.0 && PyErr_Occurred()) {
        throw_error();
    }
    const bool bounded = p.least_lead != Py_None;
    const double least_lead = bounded ? PyFloat_AsDouble(p.least_lead) : 0.0;
    if (bounded && least_lead == -1.0 && PyErr_Occurred()) {
        throw_error();
    }
    const auto total = static_cast<std::size_t>(count);
    Ref out = Ref::checked(PyList_New(static_cast<Py_ssize_t>(n_candidates)));
    for (std::size_t a = 0; a < n_candidates; ++a) {
        const std::size_t i = candidates[a];
        long long verdict = kNotBeaten;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t j = order[k];
            const std::size_t b = position[j];
            if (bounded && won[b] - won[a] < least_lead) {
                break;
            }
            if (j == i || won[b] <= won[a] || gain[b] <= gain[a]) {
                continue;
            }
            std::int64_t f[kWidth];
            if (!pair_fields(sums.get(), i < j ? slot(i, j, total) : slot(j, i, total), f) ||
                f[3] == std::numeric_limits<std::int64_t>::min()) {   // a sum that has no negative in 64 bits
                verdict = static_cast<long long>(k);
                break;
            }
            // the pair's figures as row i against top j
            const std::int64_t n = f[0];
            const std::int64_t only_row = i < j ? f[1] : f[2];
            const std::int64_t only_top = i < j ? f[2] : f[1];
            const std::int64_t diff_sum = i < j ? f[3] : -f[3];
            if (n == 0) {
                continue;
            }
            const Verdict by_won = beats_on_won(n, only_row, only_top, z);
            if (by_won == Verdict::unsure) {
                verdict = static_cast<long long>(k);
                break;
            }
            if (by_won == Verdict::does_not) {
                continue;
            }
            const Verdict by_gain = beats_on_gain(n, diff_sum, f[4], z);
            if (by_gain == Verdict::unsure) {
                verdict = static_cast<long long>(k);
                break;
            }
            if (by_gain == Verdict::beats) {
                verdict = kBeaten;
                break;
            }
        }
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(a), py_int(verdict).release());
    }
    return out;
}

Ref won_beaters(const Params<Op::won_beaters>& p) {
    Ref sums = Ref::checked(PySequence_Tuple(p.sums));
    const Py_ssize_t count = index_of(p.count);
    if (count < 0 || PyTuple_GET_SIZE(sums.get()) != count * (count - 1) / 2 * static_cast<Py_ssize_t>(kWidth)) {
        raise(PyExc_ValueError, "sums must hold five sums per pair of the count's combinations");
    }
    Ref rows = Ref::checked(PySequence_Tuple(p.rows));
    Ref others = Ref::checked(PySequence_Tuple(p.others));
    const Py_ssize_t n_rows = PyTuple_GET_SIZE(rows.get());
    if (PyTuple_GET_SIZE(others.get()) != n_rows) {
        raise(PyExc_ValueError, "others must hold one list of rows per row");
    }
    const std::vector<double> zs = doubles_of(p.zs, static_cast<std::size_t>(n_rows), "zs");
    const auto total = static_cast<std::size_t>(count);
    Ref out = Ref::checked(PyList_New(n_rows));
    for (Py_ssize_t r = 0; r < n_rows; ++r) {
        const Py_ssize_t row = index_of(PyTuple_GET_ITEM(rows.get(), r));
        Ref against = Ref::checked(PySequence_Tuple(PyTuple_GET_ITEM(others.get(), r)));
        if (row < 0 || row >= count) {
            raise(PyExc_ValueError, "rows must be combinations below count");
        }
        const auto i = static_cast<std::size_t>(row);
        bool unsure = false, found = false;
        std::size_t best = 0;
        double best_diff = 0, best_low = 0, best_high = 0;
        for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(against.get()); ++k) {
            const Py_ssize_t other = index_of(PyTuple_GET_ITEM(against.get(), k));
            if (other < 0 || other >= count) {
                raise(PyExc_ValueError, "others must be combinations below count");
            }
            const auto j = static_cast<std::size_t>(other);
            if (j == i) {
                continue;
            }
            std::int64_t f[kWidth];
            if (!pair_fields(sums.get(), i < j ? slot(i, j, total) : slot(j, i, total), f)) {
                unsure = true;
                break;
            }
            const std::int64_t n = f[0];
            const std::int64_t only_row = i < j ? f[1] : f[2];
            const std::int64_t only_top = i < j ? f[2] : f[1];
            if (n == 0) {
                continue;
            }
            if (n >= kExact || only_row < 0 || only_top < 0 || only_row + only_top >= kExact) {
                unsure = true;
                break;
            }
            // ranking.paired's "won" figures, double for double
            const double dn = static_cast<double>(n);
            const double diff = static_cast<double>(only_row - only_top) / dn;
            const double variance = std::max(0.0, static_cast<double>(only_row + only_top) / dn - diff * diff) / dn;
            const double half = zs[static_cast<std::size_t>(r)] * std::sqrt(variance);
            const double high = diff + half;
            if (high < 0 && (!found || high < best_high)) {
                found = true;
                best = j;
                best_diff = diff;
                best_low = diff - half;
                best_high = high;
            }
        }
        Ref entry;
        if (unsure) {
            entry = Ref::borrow(Py_False);
        } else if (!found) {
            entry = Ref::borrow(Py_None);
        } else {
            entry = Ref::checked(Py_BuildValue("(nddd)", static_cast<Py_ssize_t>(best), best_diff, best_low, best_high));
        }
        PyList_SET_ITEM(out.get(), r, entry.release());
    }
    return out;
}

}  // namespace qv::lab_pairs
