#!/usr/bin/env bash
# The two commands of this project:
#   ./velora.sh run    install what is missing, build, lay out build/program and start Velora-72
#   ./velora.sh test   the same set-up, then every test (offscreen, no display needed)
#   ./velora.sh sanitize  the quick tests built with AddressSanitizer and UBSan, in build-asan
#   ./velora.sh package  the same build, then the Debian package (build/velora-72_*.deb), checked
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/build"
program="$build/program"
deps="$build/_deps"
vazirmatn_version="33.0.3"

say() { printf '== %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# postgresql-client brings pg_dump and pg_restore, which back up a clinic kept on a server.
# libreadstat-dev writes the research export as SPSS .sav; pspp reads it back in the tests.
# strace slows a backup's writes in the benchmark of a backup to a slow target.
# libcairo2-dev and libpango1.0-dev write the report PDF whose text copies and searches.
# libpq-dev: the tests read the connection strings back with libpq's own parser.
# libqrencode-dev draws the tablet page's link as a QR code; zbar-tools reads it back in the tests.
# chromium, chromium-driver and python3-selenium answer the tablet page in a real browser in the tests.
install_packages() {
  local wanted=(cmake g++ make pkg-config qt6-base-dev libqt6sql6-sqlite qt6-translations-l10n
                libzip-dev libsodium-dev sqlite3 libsqlite3-dev python3-fonttools xvfb xauth imagemagick
                poppler-utils python3-docx curl openssl postgresql postgresql-client libqt6sql6-psql
                libreadstat-dev pspp strace libcairo2-dev libpango1.0-dev libpq-dev libmicrohttpd-dev libqrencode-dev
                zbar-tools chromium chromium-driver python3-selenium)
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # npm fetches the font; the machine's Node.js usually brings it along.
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing: ${missing[*]}"
    # Another installer may hold the package lock for a while: wait for it.
    as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
      "${missing[@]}" >/dev/null
  fi
}

fetch_font() {
  local dir="$deps/vazirmatn-$vazirmatn_version"
  if [ ! -f "$dir/package/fonts/ttf/Vazirmatn-Regular.ttf" ]; then
    say "fetching Vazirmatn $vazirmatn_version from the npm registry"
    mkdir -p "$dir"
    (cd "$dir" && npm pack --silent "vazirmatn@$vazirmatn_version" >/dev/null && tar xzf "vazirmatn-$vazirmatn_version.tgz")
  fi
  font_dir="$dir/package/fonts/ttf"
}

build_all() {
  local bench="${1:-OFF}"
  say "building (Release, 2 jobs)"
  # A machine with ccache (a developer's) reuses what it compiled before; CI builds without it.
  local launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVAZIRMATN_DIR="$font_dir" \
        -DVELORA_BUILD_BENCH="$bench" "${launcher[@]}" >/dev/null
  cmake --build "$build" -j2
  # Database files and the theme selection are created only where none exist.
  "$build/Velora72-prepare" "$program"
}

# What only the package needs: dpkg-shlibdeps (dpkg-dev) and the desktop-entry check.
install_package_tools() {
  local missing=()
  for p in dpkg-dev desktop-file-utils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
      "${missing[@]}" >/dev/null
  fi
}

# The tests start a PostgreSQL server of their own, which refuses to run as
# root: under root they run it as this system user, without home or shell.
make_server_user() {
  if [ "$(id -u)" -eq 0 ] && ! id velora-pgtest >/dev/null 2>&1; then
    say "creating the system user velora-pgtest for the tests' PostgreSQL server"
    useradd --system --no-create-home --shell /usr/sbin/nologin velora-pgtest
  fi
}

cmd="${1:-}"
case "$cmd" in
  run)
    install_packages
    fetch_font
    build_all
    say "starting $program/Velora-72"
    cd "$program" && exec ./Velora-72
    ;;
  test)
    install_packages
    make_server_user
    fetch_font
    build_all
    say "running the tests"
    cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
    ;;
  sanitize)
    # The same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
    # in build-asan beside the usual build (Debug: the reports name lines).
    # Pass "all" for the slow ones too.
    install_packages
    make_server_user
    fetch_font
    asan="$here/build-asan"
    launcher=()
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$here" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DVELORA_SANITIZE=ON -DVAZIRMATN_DIR="$font_dir" \
          "${launcher[@]}" >/dev/null
    cmake --build "$asan" -j2
    "$asan/Velora72-prepare" "$asan/program"
    which=(-LE slow)
    [ "${2:-}" = all ] && which=()
    say "running the tests under the sanitizers"
    # Leaks are not looked for: Qt keeps its plugins' and fonts' memory to the end.
    cd "$asan" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
      UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2 "${which[@]}"
    ;;
  bench)
    install_packages
    make_server_user
    fetch_font
    build_all ON
    # Benchmarks of windows need no display either.
    for b in "$build"/bench/*; do [ -x "$b" ] && [ -f "$b" ] && QT_QPA_PLATFORM=offscreen "$b"; done
    ;;
  package)
    install_packages
    install_package_tools
    fetch_font
    build_all
    say "packaging"
    cmake --build "$build" --target velora_first_contents >/dev/null
    rm -f "$build"/velora-72_*.deb
    (cd "$build" && cpack -G DEB >/dev/null)
    deb="$(ls "$build"/velora-72_*.deb)"
    "$here/tools/check_package.sh" "$deb"
    say "package: $deb"
    ;;
  *)
    echo "usage: ./velora.sh run | test | sanitize [all] | bench | package" >&2
    exit 2
    ;;
esac
