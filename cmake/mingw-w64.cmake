# Cross-builds the Windows programs and tests with MinGW-w64 (Debian's g++-mingw-w64-x86-64).
# The posix thread model, because the win32 one has no std::mutex; everything linked
# statically, so that each .exe runs on a bare Windows. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kr29_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_kr29_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kr29_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_kr29_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_kr29_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(KR29_WINE NAMES wine wine64)
if(KR29_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KR29_WINE}")
endif()
