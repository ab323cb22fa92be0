#include "database/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include <fmt/format.h>

#include "base/os_error.h"
#include "database/migrations.h"
#include "database/schema.h"

namespace tavro {

void apply_connection_pragmas(sql::Connection& conn) {
    // SQLite keeps this setting per connection; the ON DELETE CASCADE rules of song_artists do
    // nothing without it.
    conn.exec("PRAGMA foreign_keys = ON");
    {
        // The row that journal_mode answers with is read and ignored.
        auto st = conn.prepare("PRAGMA journal_mode = WAL");
        st.run();
    }
    conn.exec("PRAGMA synchronous = NORMAL");
    conn.exec("PRAGMA temp_store = MEMORY");
}

std::shared_ptr<DbState> init_database(const std::filesystem::path& data_dir) {
    std::error_code ec;
    if (!std::filesystem::exists(data_dir, ec)) {
        std::filesystem::create_directories(data_dir, ec);
        if (ec) throw CommandError(os_error_text(ec));
    }
    auto path = (data_dir / "library.db").string();
    // The library and the listening history are this user's alone. SQLite gives the -wal
    // and -shm files the database's own mode.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    // Side files left by an earlier run are narrowed as well; when they are absent chmod fails and
    // the result is ignored.
    for (const char* side : {"-wal", "-shm"}) ::chmod((path + side).c_str(), 0600);
    constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                           SQLITE_OPEN_NOMUTEX;  // 0x8046
    sql::Connection conn(path, kFlags);
    conn.busy_timeout(5000);
    apply_connection_pragmas(conn);
    // Tables come first, because the migrations read and alter them.
    create_schema(conn);
    run_migrations(conn);
    return std::make_shared<DbState>(std::move(conn));
}

sql::Connection open_library_reader(const std::filesystem::path& data_dir) {
    sql::Connection conn((data_dir / "library.db").string(),
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    conn.busy_timeout(5000);
    return conn;
}

}  // namespace tavro
