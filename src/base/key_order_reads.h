#pragma once
// Many lookups by a text key, done in the byte order of the keys: lookups that follow each other
// then land on neighbouring pages of an index, which matters when the keys are 10,000 paths in
// a large table. Each distinct key is read once; a repeated key gets a copy of the answer.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <numeric>
#include <string>
#include <vector>

namespace tavro {

// read(key) -> T for every key, answered in the order of `keys`. When reads throw, the error of
// the earliest failing key in `keys` is thrown: the one that reading in list order meets first.
template <class T, class Read>
std::vector<T> read_in_key_order(const std::vector<std::string>& keys, Read&& read) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<T> out(keys.size());
    std::size_t first_failed = keys.size();
    std::exception_ptr error;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        // Equal keys sit side by side, the earliest first.
        if (k > 0 && keys[order[k - 1]] == keys[i]) {
            out[i] = out[order[k - 1]];
            continue;
        }
        try {
            out[i] = read(keys[i]);
        } catch (...) {
            if (i < first_failed) {
                first_failed = i;
                error = std::current_exception();
            }
        }
    }
    if (error) std::rethrow_exception(error);
    return out;
}

}  // namespace tavro
