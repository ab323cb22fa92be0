#pragma once
// libdl, wrapped once: a shared library opened when it is first needed, so that a start
// which never decodes, converts a picture or opens an audio device does not load it.
#include <string>

namespace tavro::dl {

class SharedLibrary {
  public:
    // Opens the library by its soname; ok() tells whether it loaded, error() why not.
    explicit SharedLibrary(const char* soname);
    // Never closed: its threads, handlers and atexit hooks outlive any owner of ours.
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool ok() const { return handle_ != nullptr && error_.empty(); }
    const std::string& error() const { return error_; }

    // The symbol's address as the pointer type F; null (and the library no longer ok) when
    // the library lacks it.
    template <class F>
    F symbol(const char* name) {
        return reinterpret_cast<F>(find(name));
    }

  private:
    void* find(const char* name);

    void* handle_ = nullptr;
    std::string soname_;
    std::string error_;
};

// The base of a table of one library's functions: `library` is opened first.
struct OneLibrary {
    explicit OneLibrary(const char* soname) : library(soname) {}
    bool ok() const { return library.ok(); }
    std::string error() const { return library.error(); }
    SharedLibrary library;
};

// A table of a library's functions (members made with TAVRO_DL_SYMBOL, with ok() and
// error()), made once at its first use. get() is null when a library or symbol is missing.
template <class Table>
class Opened {
  public:
    static const Table* get() {
        static const Table* ready = table().ok() ? &table() : nullptr;
        return ready;
    }
    static std::string error() { return table().error(); }

  private:
    static Table& table() {
        static Table t;
        return t;
    }
};

}  // namespace tavro::dl

// A member of a library's table: the function's own name and type, found in `library`.
#define TAVRO_DL_SYMBOL(library, name) \
    decltype(&::name) name = library.symbol<decltype(&::name)>(#name)
