#pragma once
// An optional list that costs one pointer while absent: most lyric lines carry no words and no
// secondary texts, and a std::optional of a vector would hold 32 bytes in every line record of
// every stage. Present lists live on the heap; copies copy the list, as an optional would.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavro::lyrics {

template <class T>
class OptionalList {
  public:
    using List = std::vector<T>;

    OptionalList() = default;
    OptionalList(std::nullopt_t) {}
    OptionalList(List list) : list_(std::make_unique<List>(std::move(list))) {}
    OptionalList(std::optional<List> list) {
        if (list) list_ = std::make_unique<List>(std::move(*list));
    }
    OptionalList(const OptionalList& other)
        : list_(other.list_ ? std::make_unique<List>(*other.list_) : nullptr) {}
    OptionalList(OptionalList&&) noexcept = default;
    OptionalList& operator=(const OptionalList& other) {
        if (this != &other) list_ = other.list_ ? std::make_unique<List>(*other.list_) : nullptr;
        return *this;
    }
    OptionalList& operator=(OptionalList&&) noexcept = default;
    OptionalList& operator=(std::nullopt_t) {
        list_.reset();
        return *this;
    }

    bool has_value() const { return list_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    List& operator*() { return *list_; }
    const List& operator*() const { return *list_; }
    List* operator->() { return list_.get(); }
    const List* operator->() const { return list_.get(); }
    List& emplace() {
        list_ = std::make_unique<List>();
        return *list_;
    }
    void reset() { list_.reset(); }

    friend bool operator==(const OptionalList& a, const OptionalList& b) {
        if (!a || !b) return !a && !b;
        return *a == *b;
    }
    friend bool operator==(const OptionalList& a, const List& b) { return a && *a == b; }
    friend bool operator==(const OptionalList& a, std::nullopt_t) { return !a; }

  private:
    std::unique_ptr<List> list_;
};

}  // namespace tavro::lyrics
