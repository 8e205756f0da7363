# Build helpers shared by every folder of the project.

add_library(kr29_warnings INTERFACE)
target_compile_options(kr29_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(KR29_WERROR)
  target_compile_options(kr29_warnings INTERFACE -Werror)
endif()

# Each shell keeps its platform pieces in folders named by platform; a build takes its own
# and leaves out the other shell's (Windows has no Qt, hidapi or udev here).
if(WIN32)
  set(KR29_OTHER_PLATFORM_FOLDERS qt hidapi)
else()
  set(KR29_OTHER_PLATFORM_FOLDERS win32)
endif()

# Adds every subfolder of `parent` that has a CMakeLists.txt, in name order, but the other
# platform's.
function(kr29_add_children_of parent)
  file(GLOB children LIST_DIRECTORIES true "${parent}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(child_name "${child}" NAME)
    if(child_name IN_LIST KR29_OTHER_PLATFORM_FOLDERS)
      continue()
    endif()
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# Adds `dir` itself when it has a CMakeLists.txt, else each of its subfolders that has one.
function(kr29_add_subdirectories dir)
  set(full "${PROJECT_SOURCE_DIR}/${dir}")
  if(EXISTS "${full}/CMakeLists.txt")
    add_subdirectory("${full}")
  else()
    kr29_add_children_of("${full}")
  endif()
endfunction()

# A library of the project: includes resolve from src/ and the repository root.
function(kr29_library name kind)
  add_library(${name} ${kind} ${ARGN})
  if(kind STREQUAL "INTERFACE")
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE kr29_warnings)
  else()
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}")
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

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(kr29_add_child_directories)
  kr29_add_children_of("${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# A Windows program of the project: a GUI program entered at wWinMain, carrying the
# manifest (common controls 6, the invoker's privilege level), without symbols: it is handed
# out as one file.
function(kr29_win32_program target)
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/app/program_win32.rc")
  target_link_options(${target} PRIVATE -municode -mwindows -s)
endfunction()
