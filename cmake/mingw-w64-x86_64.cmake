# mingw-w64-x86_64.cmake: the toolchain of the Windows build (the `windows` preset): Debian's mingw-w64
# cross compilers for x86-64 Windows, in their POSIX threads flavour (std::thread and std::mutex), and the
# libraries that scripts/windows_deps.sh builds from Debian's source packages into its cache folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

# Where the libraries were built: VORTH_WINDOWS_DEPS (the folder scripts/windows_deps.sh prints), else the
# latest that it built.
if(NOT VORTH_WINDOWS_DEPS)
  if(DEFINED ENV{VORTH_WINDOWS_DEPS})
    set(VORTH_WINDOWS_DEPS "$ENV{VORTH_WINDOWS_DEPS}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(VORTH_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/vorth/windows-deps/current")
  else()
    set(VORTH_WINDOWS_DEPS "$ENV{HOME}/.cache/vorth/windows-deps/current")
  endif()
endif()
set(VORTH_WINDOWS_DEPS "${VORTH_WINDOWS_DEPS}" CACHE PATH "The libraries' folder that scripts/windows_deps.sh prints")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORTH_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH "${VORTH_WINDOWS_DEPS}/prefix")
set(CMAKE_PREFIX_PATH "${VORTH_WINDOWS_DEPS}/prefix")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks only at the libraries built for Windows.
set(ENV{PKG_CONFIG_LIBDIR} "${VORTH_WINDOWS_DEPS}/prefix/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")
