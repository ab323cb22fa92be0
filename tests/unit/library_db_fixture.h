#pragma once
// A fresh library.db in a temporary folder, opened as the program opens it, with helpers to
// seed rows and read results.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "database/database.h"
#include "support/sqlite/sqlite.h"

namespace tavro::testing_support {

namespace fs = std::filesystem;

class LibraryDb : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavro-db-XXXXXX";
        root = fs::canonical(fs::path(mkdtemp(tmpl)));
        db = init_database(root);
    }
    void TearDown() override {
        db.reset();
        fs::remove_all(root);
    }
    template <class F>
    decltype(auto) with(F&& f) {
        return db->with(std::forward<F>(f));
    }
    void exec(const std::string& text) {
        db->with([&](sql::Connection& c) { c.exec(text); });
    }
    // Column 0 of every row, as text ("NULL" for NULL).
    std::vector<std::string> column(const std::string& query) {
        return db->with([&](sql::Connection& c) {
            std::vector<std::string> out;
            auto st = c.prepare(query);
            while (st.step()) out.push_back(st.is_null(0) ? "NULL" : st.text(0));
            return out;
        });
    }
    std::string scalar(const std::string& query) {
        auto v = column(query);
        return v.empty() ? "" : v.front();
    }
    // Inserts a song with the given path and optional extra columns ("title = 'x', ...").
    std::int64_t add_song(const std::string& path, const std::string& assignments = "") {
        return db->with([&](sql::Connection& c) {
            auto st = c.prepare("INSERT INTO songs (path) VALUES (?1)");
            st.bind(1, std::string_view(path));
            st.run();
            auto id = c.last_insert_rowid();
            if (!assignments.empty()) {
                c.exec("UPDATE songs SET " + assignments + " WHERE id = " + std::to_string(id));
            }
            return id;
        });
    }
    // Credits the song to the named artists, in order.
    void credit(std::int64_t song_id, const std::vector<std::string>& artists) {
        db->with([&](sql::Connection& c) {
            int order = 0;
            for (const auto& name : artists) {
                auto ins = c.prepare("INSERT OR IGNORE INTO artists (name) VALUES (?1)");
                ins.bind(1, std::string_view(name));
                ins.run();
                auto link = c.prepare(
                    "INSERT INTO song_artists (song_id, artist_id, sort_order) "
                    "SELECT ?1, id, ?2 FROM artists WHERE name = ?3");
                link.bind(1, song_id)
                    .bind(2, std::int64_t{order++})
                    .bind(3, std::string_view(name));
                link.run();
            }
        });
    }
    // The text of the CommandError that `f` throws; "(no error)" when it throws none.
    template <class F>
    static std::string error_of(F&& f) {
        try {
            f();
        } catch (const CommandError& e) {
            return e.what();
        }
        return "(no error)";
    }
    fs::path touch(const std::string& rel) {
        auto p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p;
    }

    fs::path root;
    std::shared_ptr<DbState> db;
};

}  // namespace tavro::testing_support
