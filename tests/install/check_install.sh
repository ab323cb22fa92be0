#!/usr/bin/env bash
# Installs the build tree ($1) into a fresh DESTDIR under the prefix /usr, as a package
# does, and checks what lands there: exactly the expected files, a desktop entry and
# AppStream metadata that the desktop's own validators accept, and icons of the sizes their
# folders name.
set -euo pipefail
build="$1"
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
id=com.nuvix.tavroplayer

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null

expected=(
  usr/bin/tavro-player
  "usr/share/applications/$id.desktop"
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
  "usr/share/metainfo/$id.metainfo.xml"
)
for size in 32 48 64 128 256 512; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
want=$(printf '%s\n' "${expected[@]}" | sort)
got=$(cd "$dest" && find . -type f -printf '%P\n' | sort)
if [ "$got" != "$want" ]; then
  echo "installed files differ from the expected ones:"
  diff <(echo "$want") <(echo "$got") || true
  exit 1
fi

test -x "$dest/usr/bin/tavro-player" || { echo "usr/bin/tavro-player is not executable"; exit 1; }
desktop-file-validate "$dest/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$dest/usr/share/metainfo/$id.metainfo.xml"

for size in 32 48 64 128 256 512; do
  png="$dest/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  # PNG header: width and height as big-endian 32-bit numbers at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || { echo "$png is $dims"; exit 1; }
done
echo "install into DESTDIR: $(echo "$got" | wc -l) files, both validators pass"
