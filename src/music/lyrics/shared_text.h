#pragma once
// A lyric text that many lines hold at once. A source line under several time tags yields one
// line per tag, all with its text, and the document, semantic and display lines copy texts from
// one another: each copy costs a reference, never the bytes. The count and the bytes live in
// one block, so a text costs one allocation and a copy one pointer.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <string_view>

namespace tavro::lyrics {

class SharedText {
  public:
    SharedText() = default;
    SharedText(std::string_view text) : block_(text.empty() ? nullptr : make_block(text)) {}
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}
    SharedText(const SharedText& other) noexcept : block_(other.block_) { retain(); }
    SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedText& operator=(const SharedText& other) noexcept {
        if (block_ != other.block_) {
            release();
            block_ = other.block_;
            retain();
        }
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        if (this != &other) {
            release();
            block_ = other.block_;
            other.block_ = nullptr;
        }
        return *this;
    }
    ~SharedText() { release(); }

    std::string_view view() const {
        return block_ ? std::string_view(block_->bytes(), block_->size) : std::string_view();
    }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return !block_; }
    std::size_t size() const { return block_ ? block_->size : 0; }
    // The stored text itself: equal for copies of one text (and for all empty texts), so that
    // what is worked out from a text can be kept once for all its copies.
    const void* identity() const { return block_; }
    // Whether some other copy holds the text too.
    bool is_shared() const { return block_ && block_->count.load(std::memory_order_relaxed) > 1; }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.block_ == b.block_ || a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) {
        return a.view() == std::string_view(b);
    }
    friend std::ostream& operator<<(std::ostream& os, const SharedText& t) {
        return os << t.view();
    }

  private:
    // The header; the bytes follow it.
    struct Block {
        std::atomic<std::size_t> count;
        std::size_t size;
        const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
    };

    static Block* make_block(std::string_view text) {
        void* memory = ::operator new(sizeof(Block) + text.size());
        auto* block = new (memory) Block{{1}, text.size()};
        std::memcpy(static_cast<char*>(memory) + sizeof(Block), text.data(), text.size());
        return block;
    }
    void retain() const {
        if (block_) block_->count.fetch_add(1, std::memory_order_relaxed);
    }
    void release() {
        if (block_ && block_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            block_->~Block();
            ::operator delete(block_);
        }
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

}  // namespace tavro::lyrics
