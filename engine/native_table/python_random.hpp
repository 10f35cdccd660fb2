// The generator of the interpreter's `random.Random`, draw for draw: the
// Mersenne Twister MT19937 seeded by init_by_array from a seed's 32-bit words,
// and the draws the table makes of it (getrandbits of up to 32 bits, random(),
// randrange(n) for a small n as `_randbelow` makes it).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::engine::native_table {

class PythonRandom {
public:
    // random.Random(n) seeds with the words of abs(n), least significant
    // first (a single 0 word for n == 0).
    explicit PythonRandom(const std::vector<std::uint32_t>& key);

    std::uint32_t next_word() {
        if (index_ >= kN) {
            twist();
        }
        std::uint32_t y = state_[index_++];
        y ^= (y >> 11);
        y ^= (y << 7) & 0x9d2c5680U;
        y ^= (y << 15) & 0xefc60000U;
        y ^= (y >> 18);
        return y;
    }
    // getrandbits(k) for 1 <= k <= 32.
    std::uint32_t bits(int k) { return next_word() >> (32 - k); }
    // random(): 53 random bits as a float in [0, 1).
    double random();
    // randrange(n) for 1 <= n <= 2**31: getrandbits(n.bit_length()) until
    // a draw falls below n.
    std::uint32_t below(std::uint32_t n) {
        const int k = std::bit_width(n);
        std::uint32_t r = bits(k);
        while (r >= n) {
            r = bits(k);
        }
        return r;
    }

private:
    static constexpr int kN = 624;
    void twist();
    std::uint32_t state_[kN];
    int index_ = kN + 1;
};

// The seed words of an int seed, as `random.seed` takes them from abs(seed).
std::vector<std::uint32_t> int_seed_words(__int128 seed);

// The seed words of a text seed, as `random.seed(text)` makes them (version
// 2): the int of the text's UTF-8 bytes followed by their SHA-512 digest,
// read as a big-endian number. False when the digest cannot be made.
bool text_seed_words(const char* text, std::size_t length, std::vector<std::uint32_t>* words);

// The decimal digits of `value`, as int.__repr__ writes them.
void append_decimal(std::string& out, __int128 value);

}  // namespace qv::engine::native_table
