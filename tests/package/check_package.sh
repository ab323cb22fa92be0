#!/usr/bin/env bash
# Checks a built Debian package ($1): the control fields a user's apt needs (the libraries
# found by dpkg-shlibdeps and those opened at their first use among the dependencies), the
# installed files, and lintian, which may report no error but the embedded SQLite, which the
# package's override explains.
set -euo pipefail
deb="$1"
id=com.nuvix.tavroplayer
fail() { echo "check_package: $*" >&2; exit 1; }

info=$(dpkg-deb --info "$deb")
grep -q '^ Package: tavro-player$' <<<"$info" || fail "no Package: tavro-player in $info"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
# The libraries that the program links or opens at their first use, and that every build of
# it needs.
for lib in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libsdl2-2.0-0 libavcodec59 libavformat59 \
  libswresample4 libvips42 libpulse0; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "$lib is not among the dependencies: $depends"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||')
expected=(
  usr/bin/tavro-player
  "usr/share/applications/$id.desktop"
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
  "usr/share/metainfo/$id.metainfo.xml"
  usr/share/doc/tavro-player/copyright
  usr/share/doc/tavro-player/changelog.gz
  usr/share/lintian/overrides/tavro-player
)
for size in 32 48 64 128 256 512; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in "${expected[@]}"; do
  grep -qx "$f" <<<"$contents" || fail "$f is not in the package"
done

# Lintian exits non-zero on any error that no override covers. (Debian 12's lintian no longer
# recognises this SQLite version as embedded; the override stays for those that do.)
report=$(lintian --show-overrides "$deb" 2>/dev/null) || fail "lintian reports errors:"$'\n'"$report"
if grep -q '^E: ' <<<"$report"; then fail "lintian reports errors:"$'\n'"$report"; fi
echo "package $(basename "$deb"): dependencies, files and lintian checked"
[ -z "$report" ] || echo "$report"
