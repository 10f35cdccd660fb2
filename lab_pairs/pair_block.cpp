// The paired sums of a block of seeds (add_pair_block) and their transfer
// into Python integers (flush_pair_sums).
//
// On a seed, every run that ended has a final balance; the sums only see
// differences of balances, so each seed's balances are shifted by its
// lowest one (b = balance - lowest, 0 where a run did not end). For a pair
// i < j, over the seeds where both ended:
//
//     n       the seeds            o1  i won, j did not     o2  j won, i did not
//     ds      sum of b_i - b_j     dq  sum of (b_i - b_j)^2
//
// On the seeds where every active combination ended (nearly all of them)
// these follow from per-combination sums and two products per pair, the
// wins in common (a bit count) and sum b_i b_j:
//
//     n = seeds, o1 = W_i - ww, o2 = W_j - ww, ds = B_i - B_j, dq = Q_i + Q_j - 2 bb
//
// (W, B, Q: a combination's wins, shifted balances and their squares over
// those seeds); the other seeds are added pair by pair. Every field added is
// at most the seeds' sum of max(spread^2, 1), which the caller keeps below
// the fields' largest value (the headroom), so nothing wraps; the caller
// moves the fields into Python integers before they could.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lab_pairs/bind.hpp"
#include "lab_pairs/operations.hpp"
#include "pylayer/pyops.hpp"

namespace qv::lab_pairs {

namespace {

using Table = OperationTable<kModule, kOperations>;
static_assert(Table::size == static_cast<std::size_t>(Op::count));

// A buffer export held for one call, released on every path.
class Buffer {
public:
    Buffer(PyObject* obj, int flags) {
        if (PyObject_GetBuffer(obj, &view_, flags) != 0) {
            throw_error();
        }
    }
    ~Buffer() { PyBuffer_Release(&view_); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::size_t bytes() const noexcept { return static_cast<std::size_t>(view_.len); }
    void* data() const noexcept { return view_.buf; }

private:
    Py_buffer view_{};
};

Py_ssize_t whole(PyObject* obj, const char* what) {
    Ref index = Ref::checked(PyNumber_Index(obj));
    const Py_ssize_t value = PyNumber_AsSsize_t(index.get(), PyExc_OverflowError);
    if (value == -1 && PyErr_Occurred()) {
        throw_error();
    }
    if (value < 0) {
        raise_format(PyExc_ValueError, "%s must not be negative", what);
    }
    return value;
}

// The accumulator's 8-byte fields, where they sit as such fields must.
std::int64_t* fields_of(const Buffer& accumulator) {
    if (accumulator.bytes() % sizeof(std::int64_t) != 0 ||
        reinterpret_cast<std::uintptr_t>(accumulator.data()) % alignof(std::int64_t) != 0) {
        raise(PyExc_ValueError, "the accumulator must be whole 8-byte fields, aligned as such");
    }
    return static_cast<std::int64_t*>(accumulator.data());
}

// The seeds of a block, combination by combination, copied out of the
// caller's buffers before anything is worked out.
struct Block {
    std::size_t rows = 0;
    std::size_t seeds = 0;
    std::vector<std::size_t> index;      // each row's combination
    std::vector<std::uint8_t> ended;     // rows x seeds
    std::vector<std::uint8_t> won;
    std::vector<std::int64_t> cents;
};

Block read_block(Py_ssize_t count, PyObject* active, PyObject* ended, PyObject* won, PyObject* cents) {
    // tuples of their own: nothing the items' conversions run can change them
    Ref rows = Ref::checked(PySequence_Tuple(active));
    Ref ended_rows = Ref::checked(PySequence_Tuple(ended));
    Ref won_rows = Ref::checked(PySequence_Tuple(won));
    Ref cents_rows = Ref::checked(PySequence_Tuple(cents));
    const Py_ssize_t n = PyTuple_GET_SIZE(rows.get());
    if (PyTuple_GET_SIZE(ended_rows.get()) != n || PyTuple_GET_SIZE(won_rows.get()) != n ||
        PyTuple_GET_SIZE(cents_rows.get()) != n) {
        raise(PyExc_ValueError, "active, ended, won and cents must have one entry per combination played");
    }
    Block block;
    block.rows = static_cast<std::size_t>(n);
    for (Py_ssize_t r = 0; r < n; ++r) {
        const Py_ssize_t i = whole(PyTuple_GET_ITEM(rows.get(), r), "a combination index");
        if (i >= count || (r > 0 && static_cast<std::size_t>(i) <= block.index.back())) {
            raise(PyExc_ValueError, "active must list combinations below count, ascending");
        }
        block.index.push_back(static_cast<std::size_t>(i));
    }
    for (Py_ssize_t r = 0; r < n; ++r) {
        Buffer e(PyTuple_GET_ITEM(ended_rows.get(), r), PyBUF_SIMPLE);
        Buffer w(PyTuple_GET_ITEM(won_rows.get(), r), PyBUF_SIMPLE);
        Buffer c(PyTuple_GET_ITEM(cents_rows.get(), r), PyBUF_SIMPLE);
        if (r == 0) {
            block.seeds = e.bytes();
            block.ended.reserve(block.rows * block.seeds);
            block.won.reserve(block.rows * block.seeds);
            block.cents.resize(block.rows * block.seeds);
        }
        if (e.bytes() != block.seeds || w.bytes() != block.seeds ||
            c.bytes() != block.seeds * sizeof(std::int64_t)) {
            raise(PyExc_ValueError, "every combination needs one ended and won byte and one 8-byte balance per seed");
        }
        const auto* ep = static_cast<const std::uint8_t*>(e.data());
        const auto* wp = static_cast<const std::uint8_t*>(w.data());
        for (std::size_t s = 0; s < block.seeds; ++s) {
            block.ended.push_back(ep[s] != 0);
            block.won.push_back(ep[s] != 0 && wp[s] != 0);
        }
        if (block.seeds != 0) {
            std::memcpy(block.cents.data() + static_cast<std::size_t>(r) * block.seeds, c.data(), c.bytes());
        }
    }
    return block;
}

// The largest spread whose square is still a field's value.
constexpr std::uint64_t kMostSpread = 3037000499ULL;

// The shifted balances of one set of seeds, row by row, and what the
// paired sums need of each row over them.
struct Columns {
    std::size_t seeds = 0;
    std::size_t words = 0;                  // 64-seed words of the bit rows
    std::vector<std::uint32_t> balance;     // rows x seeds
    std::vector<std::uint8_t> ended;        // rows x seeds (general seeds only)
    std::vector<std::uint8_t> won;
    std::vector<std::uint64_t> won_bits;    // rows x words
    std::vector<std::uint64_t> wins, balance_sum, square_sum;  // per row
};

Columns columns_of(const Block& block, const std::vector<std::size_t>& seeds, const std::vector<std::int64_t>& low,
                   bool keep_flags) {
    Columns c;
    const std::size_t rows = block.rows, m = seeds.size();
    c.seeds = m;
    c.words = (m + 63) / 64;
    c.balance.assign(rows * m, 0);
    c.won_bits.assign(rows * c.words, 0);
    c.wins.assign(rows, 0);
    c.balance_sum.assign(rows, 0);
    c.square_sum.assign(rows, 0);
    if (keep_flags) {
        c.ended.assign(rows * m, 0);
        c.won.assign(rows * m, 0);
    }
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t at = r * block.seeds + seeds[k];
            if (!block.ended[at]) {
                continue;
            }
            const auto b = static_cast<std::uint32_t>(static_cast<std::uint64_t>(block.cents[at]) -
                                                      static_cast<std::uint64_t>(low[seeds[k]]));
            c.balance[r * m + k] = b;
            c.balance_sum[r] += b;
            c.square_sum[r] += static_cast<std::uint64_t>(b) * b;
            if (block.won[at]) {
                c.won_bits[r * c.words + k / 64] |= std::uint64_t{1} << (k % 64);
                c.wins[r] += 1;
            }
            if (keep_flags) {
                c.ended[r * m + k] = 1;
                c.won[r * m + k] = block.won[at];
            }
        }
    }
    return c;
}

std::uint64_t dot(const std::uint32_t* a, const std::uint32_t* b, std::size_t n) {
    std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        s0 += static_cast<std::uint64_t>(a[k]) * b[k];
        s1 += static_cast<std::uint64_t>(a[k + 1]) * b[k + 1];
        s2 += static_cast<std::uint64_t>(a[k + 2]) * b[k + 2];
        s3 += static_cast<std::uint64_t>(a[k + 3]) * b[k + 3];
    }
    for (; k < n; ++k) {
        s0 += static_cast<std::uint64_t>(a[k]) * b[k];
    }
    return s0 + s1 + s2 + s3;
}

std::uint64_t common_bits(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
    std::uint64_t n = 0;
    for (std::size_t k = 0; k < words; ++k) {
        n += static_cast<std::uint64_t>(std::popcount(a[k] & b[k]));
    }
    return n;
}

// The flat index of pair (i, j), i < j, of `count` combinations.
std::size_t pair_slot(std::size_t i, std::size_t j, std::size_t count) {
    return kWidth * (i * (2 * count - i - 1) / 2 + (j - i - 1));
}

// Adds the block's sums into `fields`; false when they need more than
// `headroom` (nothing added then).
bool add_block(const Block& block, std::size_t count, std::uint64_t headroom, std::int64_t* fields,
               std::uint64_t& used) {
    const std::size_t rows = block.rows;
    std::vector<std::size_t> full, general;
    std::vector<std::int64_t> low(block.seeds, 0);
    unsigned __int128 total = 0;
    for (std::size_t s = 0; s < block.seeds; ++s) {
        std::size_t ends = 0;
        std::int64_t lowest = 0, highest = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t at = r * block.seeds + s;
            if (!block.ended[at]) {
                continue;
            }
            const std::int64_t c = block.cents[at];
            lowest = ends == 0 ? c : std::min(lowest, c);
            highest = ends == 0 ? c : std::max(highest, c);
            ++ends;
        }
        if (ends < 2) {
            continue;  // no pair ended at this seed
        }
        const std::uint64_t spread = static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest);
        if (spread > kMostSpread) {
            return false;
        }
        total += std::max<std::uint64_t>(spread * spread, 1);
        if (total > headroom) {
            return false;
        }
        low[s] = lowest;
        (ends == rows ? full : general).push_back(s);
    }
    const Columns f = columns_of(block, full, low, false);
    const Columns g = columns_of(block, general, low, true);
    const auto nf = static_cast<std::int64_t>(f.seeds);
    for (std::size_t a = 0; a < rows; ++a) {
        const std::uint32_t* fa = f.balance.data() + a * f.seeds;
        const std::uint64_t* wa = f.won_bits.data() + a * f.words;
        for (std::size_t b = a + 1; b < rows; ++b) {
            std::int64_t* out = fields + pair_slot(block.index[a], block.index[b], count);
            if (f.seeds != 0) {
                const std::uint64_t bb = dot(fa, f.balance.data() + b * f.seeds, f.seeds);
                const std::uint64_t ww = common_bits(wa, f.won_bits.data() + b * f.words, f.words);
                out[0] += nf;
                out[1] += static_cast<std::int64_t>(f.wins[a] - ww);
                out[2] += static_cast<std::int64_t>(f.wins[b] - ww);
                out[3] += static_cast<std::int64_t>(f.balance_sum[a]) - static_cast<std::int64_t>(f.balance_sum[b]);
                out[4] += static_cast<std::int64_t>(f.square_sum[a] + f.square_sum[b] - 2 * bb);
            }
            for (std::size_t k = 0; k < g.seeds; ++k) {
                const std::size_t ia = a * g.seeds + k, ib = b * g.seeds + k;
                if (!(g.ended[ia] && g.ended[ib])) {
                    continue;
                }
                const std::int64_t d = static_cast<std::int64_t>(g.balance[ia]) - static_cast<std::int64_t>(g.balance[ib]);
                out[0] += 1;
                out[1] += g.won[ia] && !g.won[ib];
                out[2] += g.won[ib] && !g.won[ia];
                out[3] += d;
                out[4] += d * d;
            }
        }
    }
    used = static_cast<std::uint64_t>(total);
    return true;
}

}  // namespace

Ref add_pair_block(const Params<Op::add_pair_block>& p) {
    const Py_ssize_t count = whole(p.count, "count");
    Ref room = Ref::checked(PyNumber_Index(p.headroom));
    int overflow = 0;
    const long long headroom = PyLong_AsLongLongAndOverflow(room.get(), &overflow);
    if (headroom == -1 && PyErr_Occurred()) {
        throw_error();
    }
    if (overflow != 0 || headroom < 0) {
        raise(PyExc_ValueError, "headroom must be from 0 to the largest field (2**63 - 1)");
    }
    const Block block = read_block(count, p.active, p.ended, p.won, p.cents);
    Buffer accumulator(p.accumulator, PyBUF_WRITABLE);
    const auto n = static_cast<std::size_t>(count);
    // Worked out so that no count wraps round to the accumulator's size.
    std::size_t pairs = 0, bytes = 0;
    const bool too_many = n >= 2 && (__builtin_mul_overflow(n, n - 1, &pairs) ||
                                     __builtin_mul_overflow(pairs / 2, kWidth * sizeof(std::int64_t), &bytes));
    if (too_many || accumulator.bytes() != bytes) {
        raise(PyExc_ValueError, "the accumulator must hold five 8-byte fields per pair of the count's combinations");
    }
    std::uint64_t used = 0;
    if (!add_block(block, n, static_cast<std::uint64_t>(headroom), fields_of(accumulator), used)) {
        return Ref::borrow(Py_None);
    }
    return Ref::checked(PyLong_FromUnsignedLongLong(used));
}

Ref flush_pair_sums(const Params<Op::flush_pair_sums>& p) {
    Buffer accumulator(p.accumulator, PyBUF_WRITABLE);
    auto* fields = fields_of(accumulator);
    const std::size_t n = accumulator.bytes() / sizeof(std::int64_t);
    // One sum a field, looked at again after every addition: a sum's own
    // addition may run code that changes the list.
    auto check_sums = [&]() {
        if (!PyList_Check(p.sums) || static_cast<std::size_t>(PyList_GET_SIZE(p.sums)) != n) {
            raise(PyExc_ValueError, "sums must be a list of one sum per field of the accumulator");
        }
    };
    check_sums();
    for (std::size_t k = 0; k < n; ++k) {
        if (fields[k] == 0) {
            continue;
        }
        const auto at = static_cast<Py_ssize_t>(k);
        Ref item = get_item(p.sums, at);
        Ref field = py_int(fields[k]);
        Ref total = add(item.get(), field.get());
        check_sums();
        if (PyList_SetItem(p.sums, at, total.release()) != 0) {
            throw_error();
        }
        fields[k] = 0;
    }
    return Ref::borrow(Py_None);
}

void bind_operations(PyObject* namespace_dict, PyObject* module_name) {
    for (std::size_t i = 0; i < Table::size; ++i) {
        bind(namespace_dict, Table::entries[i].signature.name, Table::function(i, module_name));
    }
}

}  // namespace qv::lab_pairs
