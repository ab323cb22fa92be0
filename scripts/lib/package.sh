# Shared by scripts/package and scripts/test: builds the Debian package from a release build
# tree ($1) with CPack and checks it; sets package_path. Fails when either step fails.
package_and_check() {
  local build="$1"
  package_path=""
  mkdir -p "$build/package"
  rm -f "$build"/package/tavro-player_*.deb
  if ! (cd "$build" && cpack --config CPackConfig.cmake >"$build/package/cpack.log" 2>&1); then
    cat "$build/package/cpack.log" >&2
    return 1
  fi
  package_path=$(echo "$build"/package/tavro-player_*.deb)
  bash "$root/tests/package/check_package.sh" "$package_path" || return 1
}
