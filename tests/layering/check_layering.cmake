# Fails when the core reaches past its interfaces: a toolkit or OS header in a core file,
# or a hidapi call anywhere but the one file that wraps them.
#   cmake -DSOURCE_DIR=<repository> -P check_layering.cmake

file(GLOB_RECURSE core_files
     "${SOURCE_DIR}/src/state/*" "${SOURCE_DIR}/src/device/*" "${SOURCE_DIR}/src/status/*"
     "${SOURCE_DIR}/src/update/*" "${SOURCE_DIR}/src/image/*.h" "${SOURCE_DIR}/src/image/*.cpp")
file(GLOB ui_core_files "${SOURCE_DIR}/src/ui/*.h" "${SOURCE_DIR}/src/ui/*.cpp")
list(APPEND core_files ${ui_core_files})
list(FILTER core_files EXCLUDE REGEX "/src/device/(hidapi|win32)/")
list(FILTER core_files INCLUDE REGEX "\\.(h|cpp)$")

set(failures "")
foreach(path IN LISTS core_files)
  file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS includes)
    if(line MATCHES "<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*|windows\\.h|unistd\\.h|fcntl\\.h|sys/[^>]*|linux/[^>]*|libudev\\.h|hidapi[^>]*)>")
      string(APPEND failures "  ${path}: ${line}\n")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE all_sources "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h"
     "${SOURCE_DIR}/sim/*.cpp" "${SOURCE_DIR}/sim/*.h")
foreach(path IN LISTS all_sources)
  if(path MATCHES "/src/device/hidapi/hidapi_calls\\.(cpp|h)$")
    continue()
  endif()
  file(STRINGS "${path}" calls REGEX "[^A-Za-z0-9_.>]hid_[a-z_]+[ \t]*\\(")
  foreach(line IN LISTS calls)
    string(APPEND failures "  ${path}: hidapi call outside its wrapper: ${line}\n")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Layering broken:\n${failures}")
endif()
list(LENGTH core_files checked)
message(STATUS "Layering holds over ${checked} core files")
