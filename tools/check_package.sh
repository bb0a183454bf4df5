#!/usr/bin/env bash
# Checks a built Debian package of Velora-72 without installing it: the files
# it installs, its Depends line (from dpkg-shlibdeps, plus the SQLite driver
# plugin), the desktop entry, and that its first contents hold no examinee.
# Usage: tools/check_package.sh build/velora-72_2.3_amd64.deb
set -euo pipefail
deb="$1"
problems=0
bad() { printf 'package check: %s\n' "$*" >&2; problems=$((problems + 1)); }

files="$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')"
for f in /usr/bin/velora-72 /usr/lib/velora-72/Velora-72 /usr/lib/velora-72/Velora72update \
         /usr/lib/velora-72/first-contents/Velstore.skn /usr/lib/velora-72/first-contents/Theme.adz \
         /usr/lib/velora-72/first-contents/Velora-72.ini /usr/lib/velora-72/first-contents/skin/skin.txt \
         /usr/share/applications/velora-72.desktop /usr/share/icons/hicolor/scalable/apps/velora-72.svg \
         /usr/share/icons/hicolor/256x256/apps/velora-72.png /usr/share/doc/velora-72/README.md; do
  grep -qxF "$f" <<<"$files" || bad "missing $f"
done
skins="$(grep -c '^/usr/lib/velora-72/first-contents/skin/.*\.skn$' <<<"$files" || true)"
[ "$skins" -eq 48 ] || bad "48 skins expected, found $skins"
# Nothing of a build's own program folder may travel: no lock, no logo, no backups.
if grep -E '\.lock$|LogoVelora72|\.mdbB$|/program/' <<<"$files"; then bad "files of a working folder in the package"; fi

depends="$(dpkg-deb -f "$deb" Depends)"
names="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')"
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libsqlite3-0; do
  grep -qxF "$p" <<<"$names" || bad "Depends lacks $p: $depends"
done
# Versions come from the shared libraries' symbols files, which only dpkg-shlibdeps writes.
grep -qE 'libqt6core6[^,]*\(>= ' <<<"$depends" || bad "Depends not computed by dpkg-shlibdeps: $depends"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
desktop-file-validate "$scratch/usr/share/applications/velora-72.desktop" || bad "desktop entry not valid"
grep -q '^Name\[fa\]=' "$scratch/usr/share/applications/velora-72.desktop" || bad "no Persian name"
examinees="$(sqlite3 "$scratch/usr/lib/velora-72/first-contents/Velstore.skn" 'SELECT count(*) FROM IDE')"
[ "$examinees" = 0 ] || bad "the shipped database holds $examinees examinees"
items="$(sqlite3 "$scratch/usr/lib/velora-72/first-contents/Velstore.skn" 'SELECT count(*) FROM QU')"
[ "$items" = 72 ] || bad "the shipped database holds $items items, not 72"
# Shipped as plain files: read-only, no -wal could ever be made beside them.
for f in Velstore.skn Theme.adz; do
  mode="$(sqlite3 "$scratch/usr/lib/velora-72/first-contents/$f" 'PRAGMA journal_mode')"
  [ "$mode" = delete ] || bad "the shipped $f is in journal mode $mode, not delete"
done
[ -x "$scratch/usr/lib/velora-72/Velora-72" ] || bad "the program is not executable"

if [ "$problems" -ne 0 ]; then
  echo "package check: $problems problem(s) in $deb" >&2
  exit 1
fi
echo "package check: $deb is complete; Depends: $depends"
