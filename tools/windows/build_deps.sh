#!/usr/bin/env bash
# Cross-builds the Windows (x86_64-w64-mingw32) libraries Velora-72 needs, from
# Debian bookworm *source* packages, into a cache outside the repository.
#
#   tools/windows/build_deps.sh [--no-apt] [--list] [--restamp] [LIB...]
#
# Without LIB arguments every library is built in dependency order. A library
# is skipped when its stamp matches (source version + the build recipe + the
# toolchain files), so the script can be killed and simply started again: a
# half-built library is rebuilt from a fresh build folder. A library whose
# dependencies are not built yet is skipped (not failed), so two instances can
# run side by side (e.g. one doing Qt, one the rest); a per-library lock keeps
# them from building the same thing twice.
#
# Environment:
#   VELORA_WINDOWS_CACHE  cache root (default $HOME/.cache/velora-windows)
#   VELORA_JOBS           parallel compile jobs (default 2)
#   VELORA_SKIP_APT=1     same as --no-apt
#   VELORA_RESUME=1       continue an interrupted Qt build instead of starting
#                         over (only if its folder was made for the same stamp)
set -euo pipefail

HERE=${VELORA_TOOLS_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)}
CACHE=${VELORA_WINDOWS_CACHE:-$HOME/.cache/velora-windows}
# A build can run for hours while this file is being edited; bash reads
# scripts lazily, so run from a private copy instead of the work tree.
if [ "${VELORA_SOURCE_ONLY:-0}" != 1 ] && [ -z "${VELORA_TOOLS_DIR:-}" ]; then
  mkdir -p "$CACHE/run"
  _copy=$CACHE/run/build_deps.$$.sh
  cp "${BASH_SOURCE[0]}" "$_copy"
  VELORA_TOOLS_DIR=$HERE exec bash "$_copy" "$@"
fi
PREFIX=$CACHE/prefix
QT_PREFIX=$CACHE/qt6
SRC=$CACHE/src
BUILD=$CACHE/build
LOGS=$CACHE/logs
STAMPS=$CACHE/stamps
LOCKS=$CACHE/locks
JOBS=${VELORA_JOBS:-2}
TRIPLE=x86_64-w64-mingw32
TOOLCHAIN=$HERE/mingw-toolchain.cmake
MESON_CROSS=$HERE/mingw-w64.meson
MESON_PATHS=$CACHE/velora-paths.meson
# Everything compiles only on idle CPU: this machine also runs other builds.
NICE=(nice -n 19 ionice -c3)

export VELORA_WINDOWS_CACHE=$CACHE VELORA_WINDOWS_PREFIX=$PREFIX VELORA_WINDOWS_QT=$QT_PREFIX
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig:/usr/$TRIPLE/lib/pkgconfig
export PKG_CONFIG_PATH=
unset PKG_CONFIG_SYSROOT_DIR || true
export CC=$TRIPLE-gcc-posix CXX=$TRIPLE-g++-posix
export AR=$TRIPLE-ar RANLIB=$TRIPLE-ranlib STRIP=$TRIPLE-strip
export WINDRES=$TRIPLE-windres RC=$TRIPLE-windres NM=$TRIPLE-nm DLLTOOL=$TRIPLE-dlltool
export CPPFLAGS="-I$PREFIX/include"
export LDFLAGS="-L$PREFIX/lib"
export CFLAGS="-O2" CXXFLAGS="-O2"
# Some configure scripts compile small helpers for the build machine.
export CC_FOR_BUILD=gcc BUILD_CC=gcc
# Host python from Debian: meson and glib's generators must not pick up a
# per-user interpreter that lacks Debian's modules.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

APT_PACKAGES=(
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 meson ninja-build cmake nsis wine64
  libz-mingw-w64-dev dpkg-dev
  qt6-base-dev qt6-base-dev-tools
  pkg-config curl ca-certificates xz-utils bzip2 perl make
  autoconf automake libtool gettext autopoint bison flex gperf tcl
  python3 python3-packaging util-linux
)

SKIP_APT=${VELORA_SKIP_APT:-0}
RESTAMP=0
WANT=()
for a in "$@"; do
  case $a in
    --no-apt) SKIP_APT=1 ;;
    --list) WANT=(__list__) ;;
    # Rewrite the stamps of already built libraries with the current hash,
    # without building: only for a change known not to affect them (e.g. a
    # comment in the toolchain file).
    --restamp) RESTAMP=1 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) WANT+=("$a") ;;
  esac
done

say() { printf '%s %s\n' "$(date -u +%H:%M:%S)" "$*"; }

# ---------------------------------------------------------------- apt setup
setup_apt() {
  local sudo=()
  [ "$(id -u)" = 0 ] || sudo=(sudo)
  local missing=()
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # Source entries mirror the binary ones (same URIs and keyring).
  local need_update=0
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    local f tmp
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # Re-emit only the bookworm* stanzas of Debian's own files as deb-src.
      python3 - "$f" >>"$tmp" <<'PY'
import sys, re
text = open(sys.argv[1]).read()
for stanza in re.split(r'\n\s*\n', text):
    lines = [l for l in stanza.splitlines() if l.strip() and not l.startswith('#')]
    d = {}
    for l in lines:
        if ':' in l:
            k, v = l.split(':', 1)
            d[k.strip()] = v.strip()
    if 'deb' not in d.get('Types', '').split():
        continue
    if not any(s.startswith('bookworm') for s in d.get('Suites', '').split()):
        continue
    if 'debian' not in d.get('URIs', ''):
        continue
    print('Types: deb-src')
    for k in ('URIs', 'Suites', 'Components', 'Signed-By'):
        if k in d:
            print(f'{k}: {d[k]}')
    print()
PY
    done
    if [ -s "$tmp" ]; then
      "${sudo[@]}" install -m 644 "$tmp" /etc/apt/sources.list.d/velora-deb-src.sources
      need_update=1
    fi
    rm -f "$tmp"
  fi
  if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ] || ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Version:'; then
    say "apt: update"
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    say "apt: installing ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
      install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# ------------------------------------------------------------- source fetch
# fetch_src PKG: downloads the bookworm source package PKG into $SRC/PKG and
# prints "<version> <path of the upstream tarball>". Debian's own patches are
# not needed for these builds; where the mirror lacks the .debian.tar.xz we
# fetch only the .orig tarball from the same mirror URI.
fetch_src() {
  local pkg=$1 dir=$SRC/$1
  mkdir -p "$dir"
  if [ ! -f "$dir/.version" ]; then
    local v got="" uri name rest
    # Newest bookworm version first; if the mirror lacks its upstream tarball
    # (it happens for security updates), fall back to the previous one.
    for v in $(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru); do
      if ( cd "$dir" && apt-get source --download-only -qq "$pkg=$v" ) >>"$dir/fetch.log" 2>&1; then
        got=$v; break
      fi
      # Only the Debian part (or the .dsc) missing: take the .orig tarball(s)
      # from the same mirror URI; we build upstream sources unpatched anyway.
      while read -r uri name rest; do
        case $name in
          *.orig.tar.*.asc) ;;
          *.orig.tar.*|*.orig-*.tar.*)
            if [ ! -s "$dir/$name" ]; then
              if curl -fsSL --retry 3 -o "$dir/$name.part" "$uri" >>"$dir/fetch.log" 2>&1; then
                mv "$dir/$name.part" "$dir/$name"
              else
                rm -f "$dir/$name.part"
              fi
            fi ;;
        esac
      done < <(apt-get --print-uris source "$pkg=$v" 2>>"$dir/fetch.log" | sed -n "s/^'\([^']*\)' /\1 /p")
      local upstream=${v#*:}; upstream=${upstream%-*}
      if ls "$dir/${pkg}_${upstream}".orig.tar.* 2>/dev/null | grep -qv '\.asc$'; then
        got=$v; break
      fi
      echo "no upstream tarball of $pkg $v on the mirror" >>"$dir/fetch.log"
    done
    [ -n "$got" ] || { echo "fetch of $pkg failed, see $dir/fetch.log" >&2; return 1; }
    echo "$got" >"$dir/.version"
  fi
  local ver tarball upstream
  ver=$(cat "$dir/.version")
  upstream=${ver#*:}; upstream=${upstream%-*}
  # The main upstream tarball (not orig-COMPONENT, not the signature).
  tarball=$(ls "$dir/${pkg}_${upstream}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
  if [ -z "$tarball" ]; then
    # Native package: a single tarball and no orig.
    tarball=$(ls "$dir/${pkg}_${upstream}".tar.* | grep -v '\.asc$' | head -n1)
  fi
  echo "$ver $tarball"
}

# unpack TARBALL DEST: fresh upstream tree in DEST (top folder stripped).
unpack() {
  rm -rf "$2"
  mkdir -p "$2"
  tar -xf "$1" -C "$2" --strip-components=1
}

# ----------------------------------------------------------- build helpers
run() { "${NICE[@]}" "$@"; }

meson_paths_file() {
  cat >"$MESON_PATHS" <<EOF
[properties]
pkg_config_libdir = ['$PREFIX/lib/pkgconfig', '$PREFIX/share/pkgconfig', '/usr/$TRIPLE/lib/pkgconfig']
sys_root = ''

[built-in options]
c_args = ['-I$PREFIX/include']
cpp_args = ['-I$PREFIX/include']
c_link_args = ['-L$PREFIX/lib']
cpp_link_args = ['-L$PREFIX/lib']
EOF
  # An empty sys_root would make meson prepend nothing; drop the line to
  # keep older meson happy.
  sed -i '/^sys_root/d' "$MESON_PATHS"
}

# meson_build SRCDIR [meson options...]
meson_build() {
  local s=$1; shift
  meson_paths_file
  run meson setup "$B/b" "$s" --cross-file "$MESON_CROSS" --cross-file "$MESON_PATHS" \
    --prefix "$PREFIX" --libdir lib --buildtype release --default-library shared \
    --wrap-mode nodownload "$@"
  run ninja -C "$B/b" -j "$JOBS"
  run ninja -C "$B/b" install
}

# cmake_build SRCDIR [cmake options...]
cmake_build() {
  local s=$1; shift
  run cmake -G Ninja -S "$s" -B "$B/b" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$PREFIX" "$@"
  run cmake --build "$B/b" -j "$JOBS"
  run cmake --install "$B/b"
}

# autotools_build SRCDIR [configure options...]  (builds out of tree in $B/b)
autotools_build() {
  local s=$1; shift
  mkdir -p "$B/b"
  ( cd "$B/b" && run "$s/configure" --host=$TRIPLE --build=x86_64-pc-linux-gnu \
      --prefix="$PREFIX" --libdir="$PREFIX/lib" "$@" )
  run make -C "$B/b" -j "$JOBS"
  run make -C "$B/b" install
}

# ----------------------------------------------------------------- recipes
# Each library: SRCPKG_<name> = Debian source package, DEPS_<name> = libraries
# that must be stamped first, build_<name> = recipe (runs with $B = fresh
# build folder, $S = fresh upstream tree, $V = source version).

SRCPKG_sqlite3=sqlite3; DEPS_sqlite3=""
build_sqlite3() {
  # Debian's qt6-base drops Qt's bundled SQLite, so the Qt SQLite driver links
  # this DLL instead. The amalgamation is generated with the host tools (needs
  # tclsh), then compiled as one DLL; no libtool involved.
  mkdir -p "$B/gen"
  ( cd "$B/gen" && export CC=gcc CPPFLAGS= LDFLAGS= AR=ar RANLIB=ranlib STRIP=strip &&
    run "$S/configure" --disable-tcl >/dev/null && run make sqlite3.c sqlite3.h sqlite3ext.h )
  local defs=(-DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3
    -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_SECURE_DELETE
    -DSQLITE_MAX_VARIABLE_NUMBER=250000 -DSQLITE_DQS=0 -DSQLITE_ENABLE_MATH_FUNCTIONS)
  run $CC -O2 "${defs[@]}" -shared -o "$B/libsqlite3-0.dll" "$B/gen/sqlite3.c" \
    -Wl,--out-implib,"$B/libsqlite3.dll.a"
  mkdir -p "$PREFIX/bin" "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  install -m 755 "$B/libsqlite3-0.dll" "$PREFIX/bin/"
  install -m 644 "$B/libsqlite3.dll.a" "$PREFIX/lib/"
  install -m 644 "$B/gen/sqlite3.h" "$B/gen/sqlite3ext.h" "$PREFIX/include/"
  local uv=${V%%-*}
  cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $uv
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

SRCPKG_qt6_base=qt6-base; DEPS_qt6_base="sqlite3"
# Qt takes hours on this machine. By default an interrupted build starts over
# from a clean folder like every other library; with VELORA_RESUME=1 a Qt build
# folder made for the same source version is continued instead (CMake re-runs on the
# existing cache, ninja redoes only what is missing or out of date).
RESUMABLE_qt6_base=1
QT_FEATURES=(
  # Not used by Velora-72 (no D-Bus on Windows, no OpenGL/Vulkan widgets).
  -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  # The experimental Direct2D platform plugin only costs build time. FreeType
  # (bundled) must stay on: the offscreen platform plugin, which our tests use
  # on headless machines, is only built with it.
  -DFEATURE_direct2d=OFF -DFEATURE_freetype=ON
  # Qt 6.4 compiles its DirectWrite font engine into QtGui only together with
  # Direct2D, while the Windows print engine calls it whenever DirectWrite is
  # on: Qt6PrintSupport.dll then fails to link. Fonts go through GDI (shaping
  # is HarfBuzz's either way).
  -DFEATURE_directwrite=OFF -DFEATURE_directwrite3=OFF
  -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON
  # The PostgreSQL driver is built afterwards as a separate step (qt6-psql)
  # against our libpq, so Qt does not have to wait for OpenSSL/libpq.
  -DFEATURE_sql_psql=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF
  -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF
  # TLS through Windows' own schannel: nothing to ship, no OpenSSL DLL lookup.
  -DFEATURE_schannel=ON -DFEATURE_openssl=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_androiddeployqt=OFF -DFEATURE_macdeployqt=OFF
)
build_qt6_base() {
  # Host tools (moc, rcc, uic, ...) come from Debian's qt6-base-dev(-tools)
  # of the very same version, via QT_HOST_PATH.
  run cmake -G Ninja -S "$S" -B "$B/b" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DQT_BUILD_MANUAL_TESTS=OFF \
    -DSQLite3_INCLUDE_DIR="$PREFIX/include" -DSQLite3_LIBRARY="$PREFIX/lib/libsqlite3.dll.a" \
    "${QT_FEATURES[@]}"
  run cmake --build "$B/b" -j "$JOBS"
  run cmake --install "$B/b"
  # The Qt SQLite driver needs our sqlite DLL next to the other Qt DLLs.
  install -m 755 "$PREFIX/bin/libsqlite3-0.dll" "$QT_PREFIX/bin/"
}

SRCPKG_qt6_psql=qt6-base; DEPS_qt6_psql="qt6_base libpq"
build_qt6_psql() {
  # Only Qt's SQL driver plugins, built against the installed cross Qt, with
  # the PostgreSQL driver switched on.
  run "$QT_PREFIX/bin/qt-cmake" -G Ninja -S "$S/src/plugins/sqldrivers" -B "$B/b" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DFEATURE_sql_psql=ON -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF \
    -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
    -DPostgreSQL_INCLUDE_DIR="$PREFIX/include" -DPostgreSQL_LIBRARY="$PREFIX/lib/libpq.dll.a"
  run cmake --build "$B/b" -j "$JOBS"
  run cmake --install "$B/b"
  test -f "$QT_PREFIX/plugins/sqldrivers/qsqlpsql.dll"
}

SRCPKG_libsodium=libsodium; DEPS_libsodium=""
build_libsodium() {
  # Debian's upstream tarball is a git export without configure.
  run autoreconf -fi
  autotools_build "$S" --enable-shared --disable-static --disable-dependency-tracking
}

SRCPKG_libzip=libzip; DEPS_libzip=""
build_libzip() {
  # zlib from Debian's libz-mingw-w64-dev; hashing/AES via Windows' bcrypt.
  cmake_build "$S" -DBUILD_SHARED_LIBS=ON -DENABLE_WINDOWS_CRYPTO=ON \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

SRCPKG_expat=expat; DEPS_expat=""
build_expat() {
  # The tarball is the upstream git tree; the library lives in expat/.
  cmake_build "$S/expat" -DEXPAT_SHARED_LIBS=ON -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
}

SRCPKG_iconv=glib2.0; DEPS_iconv=""
build_iconv() {
  # bookworm has neither GNU libiconv nor a win-iconv package for mingw, but
  # glib ships win_iconv.c (iconv on top of the Win32 code page API) for its
  # own use. We build that file as a stand-alone libiconv for ReadStat & co.
  run $CC -O2 -DMAKE_DLL -shared -o "$B/libiconv-2.dll" "$S/glib/win_iconv.c" \
    -Wl,--out-implib,"$B/libiconv.dll.a"
  mkdir -p "$PREFIX/bin" "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  install -m 755 "$B/libiconv-2.dll" "$PREFIX/bin/"
  install -m 644 "$B/libiconv.dll.a" "$PREFIX/lib/"
  cat >"$PREFIX/include/iconv.h" <<'HDR'
/* iconv interface of the win_iconv.c library built by build_deps.sh. */
#ifndef VELORA_WIN_ICONV_H
#define VELORA_WIN_ICONV_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void *iconv_t;
iconv_t iconv_open(const char *tocode, const char *fromcode);
int iconv_close(iconv_t cd);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconvctl(iconv_t cd, int request, void *argument);
#ifdef __cplusplus
}
#endif
#endif
HDR
  cat >"$PREFIX/lib/pkgconfig/iconv.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: iconv
Description: iconv on top of Win32 code pages (win_iconv.c from glib $V)
Version: 0.0.8
Libs: -L\${libdir} -liconv
Cflags: -I\${includedir}
PC
}

SRCPKG_readstat=readstat; DEPS_readstat="iconv"
build_readstat() {
  [ -x ./configure ] || run autoreconf -fi
  autotools_build "$S" --enable-shared --disable-static --disable-dependency-tracking \
    --with-libiconv-prefix="$PREFIX"
}

SRCPKG_libmicrohttpd=libmicrohttpd; DEPS_libmicrohttpd=""
build_libmicrohttpd() {
  # Plain HTTP only: HTTPS in libmicrohttpd would need GnuTLS.
  autotools_build "$S" --enable-shared --disable-static --disable-dependency-tracking \
    --disable-doc --disable-examples --disable-curl --disable-https --without-gnutls \
    --disable-nls
}

SRCPKG_qrencode=qrencode; DEPS_qrencode=""
build_qrencode() {
  autotools_build "$S" --enable-shared --disable-static --disable-dependency-tracking \
    --without-tools --without-png
}

SRCPKG_openssl=openssl; DEPS_openssl=""
build_openssl() {
  # OpenSSL's Configure adds the cross prefix itself, so hand it bare names,
  # and keep our generic CFLAGS out (it has its own optimisation flags).
  ( unset CPPFLAGS CFLAGS CXXFLAGS LDFLAGS AR RANLIB STRIP WINDRES RC NM DLLTOOL
    export CC=gcc-posix CXX=g++-posix
    run perl ./Configure mingw64 --cross-compile-prefix=$TRIPLE- \
      --prefix="$PREFIX" --libdir=lib --openssldir="$PREFIX/ssl" shared no-tests
    run make -j "$JOBS" build_sw
    run make install_sw )
}

SRCPKG_libpq=postgresql-15; DEPS_libpq="openssl"
build_libpq() {
  # Only the client library: configure the whole tree, then build
  # src/interfaces/libpq (which pulls in src/port and src/common).
  mkdir -p "$B/b"
  ( cd "$B/b" && run "$S/configure" --host=$TRIPLE --build=x86_64-pc-linux-gnu \
      --prefix="$PREFIX" --libdir="$PREFIX/lib" --with-openssl --without-readline \
      --without-zlib --without-icu --without-ldap --without-gssapi --disable-nls \
      --with-includes="$PREFIX/include" --with-libraries="$PREFIX/lib" )
  run make -C "$B/b/src/include" -j "$JOBS"
  run make -C "$B/b/src/interfaces/libpq" -j "$JOBS"
  run make -C "$B/b/src/include" install
  run make -C "$B/b/src/interfaces/libpq" install
  # Windows DLLs belong in bin/ next to the program.
  if [ -f "$PREFIX/lib/libpq.dll" ]; then mkdir -p "$PREFIX/bin"; mv -f "$PREFIX/lib/libpq.dll" "$PREFIX/bin/"; fi
}

SRCPKG_libpng=libpng1.6; DEPS_libpng=""
build_libpng() {
  autotools_build "$S" --enable-shared --disable-static --disable-dependency-tracking \
    --disable-tests --disable-tools
}

SRCPKG_pixman=pixman; DEPS_pixman=""
build_pixman() {
  meson_build "$S" -Dtests=disabled -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled
}

SRCPKG_freetype=freetype; DEPS_freetype="libpng"
build_freetype() {
  # Without HarfBuzz: that would be a dependency cycle; pango/cairo only
  # need FreeType for rasterising, shaping is HarfBuzz's job.
  meson_build "$S" -Dharfbuzz=disabled -Dpng=enabled -Dzlib=system -Dbzip2=disabled \
    -Dbrotli=disabled -Dtests=disabled
}

SRCPKG_fribidi=fribidi; DEPS_fribidi=""
build_fribidi() {
  meson_build "$S" -Ddocs=false
}

SRCPKG_libffi=libffi; DEPS_libffi=""
build_libffi() {
  autotools_build "$S" --enable-shared --disable-static --disable-dependency-tracking \
    --disable-docs --disable-multi-os-directory
}

SRCPKG_pcre2=pcre2; DEPS_pcre2=""
build_pcre2() {
  autotools_build "$S" --enable-shared --disable-static --disable-dependency-tracking \
    --enable-pcre2-8 --disable-pcre2-16 --disable-pcre2-32 --enable-unicode \
    --disable-pcre2grep-libz --disable-pcre2grep-libbz2 --disable-pcre2test-libreadline
}

SRCPKG_intl=gettext; DEPS_intl=""
build_intl() {
  # glib needs a libintl; mingw has none. Build only gettext-runtime's intl
  # directory. No iconv: message catalogs are UTF-8 and glib converts itself.
  mkdir -p "$B/b"
  ( cd "$B/b" && export am_cv_func_iconv=no && run "$S/gettext-runtime/configure" --host=$TRIPLE \
      --build=x86_64-pc-linux-gnu --prefix="$PREFIX" --libdir="$PREFIX/lib" \
      --enable-shared --disable-static --disable-dependency-tracking --disable-java \
      --disable-csharp --disable-libasprintf --disable-openmp --disable-curses \
      --disable-c++ --enable-threads=windows --with-included-gettext --without-libiconv-prefix )
  run make -C "$B/b/intl" -j "$JOBS"
  run make -C "$B/b/intl" install
}

SRCPKG_glib=glib2.0; DEPS_glib="libffi pcre2 intl"
build_glib() {
  meson_build "$S" -Dtests=false -Dinstalled_tests=false -Dman=false -Dgtk_doc=false \
    -Dlibmount=disabled -Dselinux=disabled -Dxattr=false -Dsysprof=disabled \
    -Ddtrace=false -Dsystemtap=false -Dnls=disabled -Dlibelf=disabled
}

SRCPKG_fontconfig=fontconfig; DEPS_fontconfig="freetype expat"
build_fontconfig() {
  meson_build "$S" -Ddoc=disabled -Dtests=disabled -Dtools=disabled \
    -Dcache-build=disabled -Dnls=disabled
}

SRCPKG_harfbuzz=harfbuzz; DEPS_harfbuzz="freetype glib"
build_harfbuzz() {
  meson_build "$S" -Dglib=enabled -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled \
    -Dicu=disabled -Dgraphite=disabled -Dgraphite2=disabled -Dfreetype=enabled \
    -Dgdi=enabled -Dtests=disabled -Dintrospection=disabled -Ddocs=disabled \
    -Dbenchmark=disabled
}

SRCPKG_cairo=cairo; DEPS_cairo="pixman libpng freetype fontconfig"
build_cairo() {
  # cairo 1.16 still builds with autotools. Only the library (src/): its
  # test/perf/boilerplate trees are not needed.
  # configure adds -D_FORTIFY_SOURCE=2 to the warning flags; with mingw that
  # calls __memcpy_chk & co. from libssp, which would be one more DLL to ship
  # for no gain, so drop it.
  sed -i 's/^MAYBE_WARN="\$MAYBE_WARN -Wp,-D_FORTIFY_SOURCE=2"$/:/' "$S/configure"
  if grep -q 'MAYBE_WARN -Wp,-D_FORTIFY_SOURCE' "$S/configure"; then
    echo "cairo: could not drop _FORTIFY_SOURCE from configure" >&2; exit 1
  fi
  mkdir -p "$B/b"
  ( cd "$B/b" && run "$S/configure" --host=$TRIPLE --build=x86_64-pc-linux-gnu \
      --prefix="$PREFIX" --libdir="$PREFIX/lib" --enable-shared --disable-static \
      --disable-dependency-tracking --enable-win32 --enable-win32-font --enable-ft \
      --enable-fc --enable-png --enable-pdf --enable-ps --enable-svg --disable-xlib \
      --disable-xlib-xrender --disable-xcb --disable-quartz --disable-gl \
      --disable-glesv2 --disable-egl --disable-gobject --disable-trace \
      --disable-interpreter --disable-symbol-lookup --disable-full-testing \
      --disable-valgrind --disable-gtk-doc )
  run make -C "$B/b/src" -j "$JOBS"
  run make -C "$B/b/src" install
}

SRCPKG_pango=pango1.0; DEPS_pango="glib harfbuzz fribidi cairo fontconfig freetype"
build_pango() {
  meson_build "$S" -Dintrospection=disabled -Dgtk_doc=false -Dinstall-tests=false \
    -Dfontconfig=enabled -Dfreetype=enabled -Dcairo=enabled -Dlibthai=disabled \
    -Dxft=disabled -Dsysprof=disabled
}

# Registered order = build order. Qt comes early because it is the long pole;
# a second instance started with the remaining names can run beside it.
LIBS=(sqlite3 qt6_base
      libsodium libzip expat iconv readstat libmicrohttpd qrencode openssl libpq
      libpng pixman freetype fribidi libffi pcre2 intl glib fontconfig harfbuzz
      cairo pango qt6_psql)

# ------------------------------------------------------------------ driver
stamp_of() { # stamp_of NAME VERSION -> content of the stamp
  # The hash covers what can change the result: the recipe, the helpers and
  # toolchain/cross files it actually uses, Qt's feature list and the flags.
  local n=$1 v=$2 h body f
  body=$(declare -f "build_$n")
  h=$( { echo "$body"; eval "echo \"\${SRCPKG_$n}\""
         [ "$n" = qt6_base ] && printf '%s\n' "${QT_FEATURES[@]}"
         for f in autotools_build cmake_build meson_build; do
           case $body in *"$f"*) declare -f "$f" ;; esac
         done
         case $body in *meson_build*) declare -f meson_paths_file; cat "$MESON_CROSS" ;; esac
         case $body in *cmake_build*|*TOOLCHAIN*|*qt-cmake*) cat "$TOOLCHAIN" ;; esac
         echo "$CFLAGS $CXXFLAGS"; } | sha256sum | cut -c1-16)
  echo "$v $h"
}

main() {
  mkdir -p "$SRC" "$BUILD" "$LOGS" "$STAMPS" "$LOCKS" "$PREFIX" "$QT_PREFIX"
  if [ "${WANT[*]:-}" = __list__ ]; then
    for n in "${LIBS[@]}"; do
      if [ -f "$STAMPS/$n" ]; then echo "$n: built ($(cat "$STAMPS/$n"))"; else echo "$n: not built"; fi
    done
    return 0
  fi
  if [ "$SKIP_APT" != 1 ] && [ "$RESTAMP" != 1 ]; then setup_apt; fi
  local sel=("${LIBS[@]}")
  if [ ${#WANT[@]} -gt 0 ]; then sel=(); for w in "${WANT[@]}"; do sel+=("${w//-/_}"); done; fi
  local failed=() n
  for n in "${sel[@]}"; do
    if ! declare -F "build_$n" >/dev/null; then echo "unknown library: $n" >&2; failed+=("$n"); continue; fi
    local pkg ver tarball deps d missing=""
    pkg=$(eval "echo \"\${SRCPKG_$n}\""); deps=$(eval "echo \"\${DEPS_$n:-}\"")
    for d in $deps; do [ -f "$STAMPS/$d" ] || missing+=" $d"; done
    if [ -n "$missing" ]; then say "$n: skipped, needs$missing"; continue; fi
    if ! read -r ver tarball < <(fetch_src "$pkg"); then say "$n: FAILED to fetch $pkg"; failed+=("$n"); continue; fi
    local want; want=$(stamp_of "$n" "$ver")
    if [ -f "$STAMPS/$n" ] && [ "$(cat "$STAMPS/$n")" = "$want" ]; then say "$n: up to date ($ver)"; continue; fi
    if [ "$RESTAMP" = 1 ]; then
      if [ -f "$STAMPS/$n" ] && [ "$(cut -d' ' -f1 "$STAMPS/$n")" = "$ver" ]; then
        echo "$want" >"$STAMPS/$n"; say "$n: restamped"
      else
        say "$n: not built, not restamped"
      fi
      continue
    fi
    exec 9>"$LOCKS/$n.lock"
    if ! flock -n 9; then say "$n: busy in another build_deps.sh, skipped"; exec 9>&-; continue; fi
    say "$n: building $pkg $ver (log: $LOGS/$n.log)"
    rm -f "$STAMPS/$n"
    local t0=$SECONDS rc
    B=$BUILD/$n S=$BUILD/$n/src V=$ver
    set +e
    local resume=0
    # A folder of the same source version is continued even when the options
    # changed: CMake re-runs on its cache with the new options and ninja redoes
    # what they touch.
    if [ "${VELORA_RESUME:-0}" = 1 ] && [ "$(eval "echo \"\${RESUMABLE_$n:-0}\"")" = 1 ] &&
       [ -f "$B/.want" ] && [ "$(cut -d' ' -f1 "$B/.want")" = "${want%% *}" ] && [ -d "$S" ]; then
      resume=1
      say "$n: VELORA_RESUME=1, continuing the interrupted build in $B"
      [ "$(cat "$B/.want")" = "$want" ] || say "$n: its options changed since; CMake re-runs with the new ones"
      echo "$want" >"$B/.want"
      echo "=== resumed $(date -u)" >>"$LOGS/$n.log"
    else
      : >"$LOGS/$n.log"
    fi
    (
      set -euo pipefail
      set -x
      if [ $resume = 0 ]; then
        rm -rf "$B"; mkdir -p "$B"
        # Lets VELORA_RESUME=1 tell whether this folder belongs to the same options.
        echo "$want" >"$B/.want"
        unpack "$tarball" "$S"
      fi
      cd "$S"
      "build_$n"
    ) >>"$LOGS/$n.log" 2>&1
    rc=$?
    set -e
    local dt=$((SECONDS - t0))
    if [ $rc = 0 ]; then
      echo "$want" >"$STAMPS/$n"
      echo "$n $ver $dt" >>"$CACHE/timings.txt"
      say "$n: ok in $((dt / 60))m$((dt % 60))s"
    else
      failed+=("$n")
      say "$n: FAILED after $((dt / 60))m$((dt % 60))s (rc $rc), see $LOGS/$n.log"
    fi
    flock -u 9; exec 9>&-
  done
  say "cache: $CACHE (prefix $PREFIX, Qt $QT_PREFIX)"
  if [ ${#failed[@]} -gt 0 ]; then say "failed: ${failed[*]}"; return 1; fi
}

[ "${VELORA_SOURCE_ONLY:-0}" = 1 ] || { main; exit $?; }
