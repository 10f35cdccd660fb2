/*
 * Turns integer or text seeds into 32-bit key words, and runs the generator seeded from them. The
 * constructor mixes the key into a fixed starting state and leaves the index at the end, so the
 * first draw twists the whole block before a word is handed out. Draws advance the shared state_
 * and index_, so their order decides the values.
 */
#include "engine/native_table/python_random.hpp"

#include <algorithm>
#include <iterator>
#include <openssl/evp.h>

namespace qv::engine::native_table {

namespace {
constexpr int kM = 397;
constexpr std::uint32_t kMatrixA = 0x9908b0dfU;
constexpr std::uint32_t kUpperMask = 0x80000000U;
constexpr std::uint32_t kLowerMask = 0x7fffffffU;

// The state of init_genrand(19650218), where every seeding by array starts.
struct GenrandState {
    std::uint32_t words[624];
    constexpr GenrandState() : words() {
        words[0] = 19650218U;
        for (int i = 1; i < 624; ++i) {
            words[i] = 1812433253U * (words[i - 1] ^ (words[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
        }
    }
};
// Worked out at compile time, so a new generator only copies the 624 words.
constexpr GenrandState kGenrand;
}  // namespace

// The key must hold at least one word, as key[0] is read at once.
PythonRandom::PythonRandom(const std::vector<std::uint32_t>& key) {
    // init_genrand(19650218), then init_by_array(key).
    std::copy(std::begin(kGenrand.words), std::end(kGenrand.words), state_);
    const std::size_t length = key.size();
    int i = 1;
    std::size_t j = 0;
    // Takes the longer of the two lengths, so that every key word is used and a short key is
    // repeated: two words give j = 0, 1, 0, 1.
    for (std::size_t k = std::max<std::size_t>(kN, length); k > 0; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525U)) + key[j] +
                    static_cast<std::uint32_t>(j);
        ++i;
        ++j;
        if (i >= kN) {
            // Word 0 takes the last word's value, so the chain through state_[i - 1] goes on
            // unbroken at i = 1.
            state_[0] = state_[kN - 1];
            i = 1;
        }
        if (j >= length) {
            j = 0;
        }
    }
    for (int k = kN - 1; k > 0; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941U)) - static_cast<std::uint32_t>(i);
        ++i;
        if (i >= kN) {
            state_[0] = state_[kN - 1];
            i = 1;
        }
    }
    // A set top bit keeps the state from being all zeros, which would twist into zeros for ever.
    state_[0] = 0x80000000U;
    index_ = kN;
}

void PythonRandom::twist() {
    int k = 0;
    for (; k < kN - kM; ++k) {
        const std::uint32_t y = (state_[k] & kUpperMask) | (state_[k + 1] & kLowerMask);
        state_[k] = state_[k + kM] ^ (y >> 1) ^ ((y & 1U) != 0 ? kMatrixA : 0U);
    }
    // From k = 227 on, k + 397 would pass the end, so the index wraps to k - 227 and reads words
    // this twist has already replaced.
    for (; k < kN - 1; ++k) {
        const std::uint32_t y = (state_[k] & kUpperMask) | (state_[k + 1] & kLowerMask);
        state_[k] = state_[k + (kM - kN)] ^ (y >> 1) ^ ((y & 1U) != 0 ? kMatrixA : 0U);
    }
    const std::uint32_t y = (state_[kN - 1] & kUpperMask) | (state_[0] & kLowerMask);
    state_[kN - 1] = state_[kM - 1] ^ (y >> 1) ^ ((y & 1U) != 0 ? kMatrixA : 0U);
    index_ = 0;
}

double PythonRandom::random() {
    const std::uint32_t a = next_word() >> 5;
    const std::uint32_t b = next_word() >> 6;
    // 27 and 26 bits make a 53-bit whole number, which a double holds exactly; dividing by 2**53
    // keeps the result below 1.
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

std::vector<std::uint32_t> int_seed_words(__int128 seed) {
    // Negating as unsigned also covers the lowest value. The sign is lost, so 5 and -5 give the
    // same words.
    unsigned __int128 magnitude = seed < 0 ? -static_cast<unsigned __int128>(seed) : static_cast<unsigned __int128>(seed);
    std::vector<std::uint32_t> words;
    while (magnitude != 0) {
        words.push_back(static_cast<std::uint32_t>(magnitude & 0xffffffffU));
        magnitude >>= 32;
    }
    if (words.empty()) {
        words.push_back(0);
    }
    return words;
}

bool text_seed_words(const char* text, std::size_t length, std::vector<std::uint32_t>* words) {
    std::vector<unsigned char> bytes(text, text + length);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    if (EVP_Digest(text, length, digest, &digest_length, EVP_sha512(), nullptr) != 1) {
        return false;
    }
    bytes.insert(bytes.end(), digest, digest + digest_length);
    // The bytes read as one big-endian number; its words least significant
    // first, without the high words that are 0.
    words->assign((bytes.size() + 3) / 4, 0);
    std::size_t position = 0;
    // Bytes 01 02 03 04 05 give the words 0x02030405 and 0x01.
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte, ++position) {
        (*words)[position / 4] |= static_cast<std::uint32_t>(*byte) << (8 * (position % 4));
    }
    while (words->size() > 1 && words->back() == 0) {
        words->pop_back();
    }
    return true;
}

void append_decimal(std::string& out, __int128 value) {
    if (value < 0) {
        out.push_back('-');
    }
    unsigned __int128 magnitude = value < 0 ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    char digits[48];
    int n = 0;
    // The body runs at least once, so 0 is written as "0".
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

}  // namespace qv::engine::native_table
