# cmake -DDEMO=<kr29-flasher-demo> -DTRACE=<file> -P check_demo_run.cmake
# Runs a whole scripted update in the demo and checks its exit code and its trace.
file(REMOVE "${TRACE}")
include("${CMAKE_CURRENT_LIST_DIR}/own_guard.cmake")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
          "${DEMO}" --press-update --exit-when-done --timer-floor-ms 0 --trace "${TRACE}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  TIMEOUT 100)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "kr29-flasher-demo ended with ${result}, not 0; it printed:\n${output}")
endif()

# Command 68 is the last byte of a report: every block the program sent.
string(REPEAT "[0-9a-f]" 48 body)
file(STRINGS "${TRACE}" blocks REGEX "\"op\":\"set\",\"ok\":true,\"bytes\":\"${body}44\"")
list(LENGTH blocks count)
if(NOT count EQUAL 6656)
  message(FATAL_ERROR "the trace holds ${count} block reports, not 6656")
endif()
list(GET blocks 0 first)
list(GET blocks -1 last)
if(NOT first MATCHES "\"bytes\":\"0000600020" OR NOT last MATCHES "\"bytes\":\"0001fff020")
  message(FATAL_ERROR "first or last block at the wrong address:\n${first}\n${last}")
endif()
# The firmware is marked complete after the last block.
file(STRINGS "${TRACE}" marks REGEX "\"op\":\"set\",\"ok\":true,\"bytes\":\"000a00fe0101")
if(NOT marks)
  message(FATAL_ERROR "no memory write of 1 into cell 254")
endif()
message(STATUS "demo: exit 0, 6656 blocks from 0x6000 to 0x1FFF0, state cell marked")
