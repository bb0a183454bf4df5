# CMake toolchain for cross-building Velora-72 and its libraries for 64-bit
# Windows with Debian's mingw-w64. We use the *posix* thread flavour of the
# compilers on purpose: Qt 6 and our own code rely on std::thread/std::mutex,
# which the win32 flavour of Debian's mingw g++ does not provide.
#
# Library locations (all optional, defaults match tools/windows/build_deps.sh):
#   VELORA_WINDOWS_CACHE   cache root (default: $HOME/.cache/velora-windows)
#   VELORA_WINDOWS_PREFIX  third-party prefix (default: <cache>/prefix)
#   VELORA_WINDOWS_QT      cross Qt prefix   (default: <cache>/qt6)
# They can be passed as -D... or taken from the environment.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_velora_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_velora_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_velora_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_velora_triple}-windres)
# Debian ships only plain (non-"-posix") binutils names; they are shared by
# both thread flavours.
set(CMAKE_AR     ${_velora_triple}-ar     CACHE FILEPATH "")
set(CMAKE_RANLIB ${_velora_triple}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP  ${_velora_triple}-strip  CACHE FILEPATH "")

if(NOT VELORA_WINDOWS_CACHE)
  if(DEFINED ENV{VELORA_WINDOWS_CACHE})
    set(VELORA_WINDOWS_CACHE "$ENV{VELORA_WINDOWS_CACHE}")
  else()
    set(VELORA_WINDOWS_CACHE "$ENV{HOME}/.cache/velora-windows")
  endif()
endif()
if(NOT VELORA_WINDOWS_PREFIX)
  if(DEFINED ENV{VELORA_WINDOWS_PREFIX})
    set(VELORA_WINDOWS_PREFIX "$ENV{VELORA_WINDOWS_PREFIX}")
  else()
    set(VELORA_WINDOWS_PREFIX "${VELORA_WINDOWS_CACHE}/prefix")
  endif()
endif()
if(NOT VELORA_WINDOWS_QT)
  if(DEFINED ENV{VELORA_WINDOWS_QT})
    set(VELORA_WINDOWS_QT "$ENV{VELORA_WINDOWS_QT}")
  else()
    set(VELORA_WINDOWS_QT "${VELORA_WINDOWS_CACHE}/qt6")
  endif()
endif()
# try_compile() projects re-read this file; hand the paths down to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
     VELORA_WINDOWS_CACHE VELORA_WINDOWS_PREFIX VELORA_WINDOWS_QT)

# Search the mingw sysroot and our own prefixes for headers, libraries and
# CMake packages, never the build machine's /usr (that would silently pick
# up Linux libraries). Programs (moc, rcc, pkg-config, ...) come from the host.
set(CMAKE_FIND_ROOT_PATH
    /usr/${_velora_triple}
    ${VELORA_WINDOWS_PREFIX}
    ${VELORA_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must only see the Windows .pc files.
set(ENV{PKG_CONFIG_LIBDIR}
    "${VELORA_WINDOWS_PREFIX}/lib/pkgconfig:${VELORA_WINDOWS_PREFIX}/share/pkgconfig:/usr/${_velora_triple}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
