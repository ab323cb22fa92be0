#pragma once
// A lyric text that many lines hold at once. A source line under several time tags yields one
// line per tag, all with its text, and the document, semantic and display lines copy texts from
// one another: each copy costs a reference, never the bytes.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace tavro::lyrics {

class SharedText {
  public:
    SharedText() = default;
    SharedText(std::string text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(std::string_view text) : SharedText(std::string(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}

    std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return !text_ || text_->empty(); }
    std::size_t size() const { return text_ ? text_->size() : 0; }
    // The stored text itself: equal for copies of one text (and for all empty texts), so that
    // what is worked out from a text can be kept once for all its copies.
    const void* identity() const { return text_.get(); }
    // Whether some other copy holds the text too.
    bool is_shared() const { return text_ && text_.use_count() > 1; }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.text_ == b.text_ || a.view() == b.view();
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
    std::shared_ptr<const std::string> text_;
};

}  // namespace tavro::lyrics
