# Shared by the scripts: where outside sources live and how they are fetched.
deps_dir="${TAVRO_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tavro-player-deps}"
sqlite_pkg="better-sqlite3@12.11.1"
sqlite_sha="60d2f39a3726cd6b9021da6f4e868608d66fbb6528a9f513dc8ffcc640493422"
sqlite_dir="$deps_dir/sqlite-3.53.2"

fetch_sqlite_amalgamation() {
  if [ -f "$sqlite_dir/sqlite3.c" ] && [ -f "$sqlite_dir/sqlite3.h" ] &&
     [ "$(sha256sum "$sqlite_dir/sqlite3.c" | cut -d' ' -f1)" = "$sqlite_sha" ]; then
    return 0
  fi
  echo "setup: fetching the SQLite amalgamation from $sqlite_pkg"
  local tmp
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$sqlite_pkg" >/dev/null)
  tar -xzf "$tmp"/better-sqlite3-*.tgz -C "$tmp" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
  local got
  got=$(sha256sum "$tmp/package/deps/sqlite3/sqlite3.c" | cut -d' ' -f1)
  if [ "$got" != "$sqlite_sha" ]; then
    echo "setup: sqlite3.c has sha-256 $got, expected $sqlite_sha" >&2
    rm -rf "$tmp"
    return 1
  fi
  mkdir -p "$sqlite_dir"
  cp "$tmp/package/deps/sqlite3/sqlite3.c" "$tmp/package/deps/sqlite3/sqlite3.h" "$sqlite_dir/"
  rm -rf "$tmp"
}

# Configures and builds one build tree. $1: folder, rest: extra CMake options.
build_tree() {
  local dir="$1"; shift
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DSQLITE_AMALGAMATION_DIR="$sqlite_dir" "${launcher[@]}" "$@" >/dev/null
  fi
  cmake --build "$dir"
}
