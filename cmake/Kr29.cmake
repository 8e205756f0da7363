# Build helpers shared by every folder of the project.

add_library(kr29_warnings INTERFACE)
target_compile_options(kr29_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(KR29_WERROR)
  target_compile_options(kr29_warnings INTERFACE -Werror)
endif()

# A library of the project. A library of the core sees only src/core, so that the core can
# include nothing outside it; the others include by layer from src/ (app/, linux/, win32/)
# and from the repository root (sim/, tests/).
function(kr29_library name kind)
  add_library(${name} ${kind} ${ARGN})
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/src/core/" core_position)
  if(core_position EQUAL 0)
    set(include_dirs "${PROJECT_SOURCE_DIR}/src/core")
  else()
    set(include_dirs "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}")
  endif()
  if(kind STREQUAL "INTERFACE")
    target_include_directories(${name} INTERFACE ${include_dirs})
    target_link_libraries(${name} INTERFACE kr29_warnings)
  else()
    target_include_directories(${name} PUBLIC ${include_dirs})
    target_link_libraries(${name} PRIVATE kr29_warnings)
  endif()
endfunction()

# A GoogleTest executable, registered with CTest test by test (as one test when cross-built).
#   kr29_gtest(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [ENVIRONMENT VAR=value ...])
function(kr29_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kr29_test_support GTest::gtest_main GTest::gmock
                                        kr29_warnings)
  if(CMAKE_CROSSCOMPILING)
    # Under the emulator every process start is dear: one run of the whole program.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}" TIMEOUT 600)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}" TIMEOUT 300)
  endif()
endfunction()

# A Windows program of the project: a GUI program entered at wWinMain (a console program
# entered at main with CONSOLE), carrying the manifest (common controls 6, the invoker's
# privilege level), the tool's icon and a version resource (the program's version, the
# firmware image's version text and SHA-256), without symbols: it is handed out as one file.
#   kr29_win32_program(target "description the system shows for the file" [CONSOLE])
function(kr29_win32_program target description)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "CONSOLE" "" "")
  get_property(KR29_RC_IMAGE_SHA256 GLOBAL PROPERTY KR29_FIRMWARE_IMAGE_SHA256)
  get_property(KR29_RC_IMAGE_VERSION GLOBAL PROPERTY KR29_IMAGE_VERSION)
  set(KR29_RC_NAME "${target}")
  set(KR29_RC_DESCRIPTION "${description}")
  set(resources "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/src/win32/program.rc.in" "${resources}" @ONLY)
  target_sources(${target} PRIVATE "${resources}")
  set_source_files_properties("${resources}" PROPERTIES OBJECT_DEPENDS "${KR29_ICON_FILE}")
  add_dependencies(${target} kr29_icon)
  if(ARG_CONSOLE)
    target_link_options(${target} PRIVATE -s)
  else()
    target_link_options(${target} PRIVATE -municode -mwindows -s)
  endif()
endfunction()
