# cmake -DDEMO=<kr29-flasher-demo> -DTRACE=<file> -P check_demo_pace.cmake
# A short scripted update at the window timers' default floor: no block may go out sooner
# than 10 ms after the reply to the block before it. Only that lower bound is checked; it
# holds however fast or loaded the machine is.
set(blocks 200)
file(REMOVE "${TRACE}")
include("${CMAKE_CURRENT_LIST_DIR}/own_guard.cmake")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
          "${DEMO}" --press-update --exit-after-blocks ${blocks} --latency-us 0 --no-sim-window
          --trace "${TRACE}"
  RESULT_VARIABLE result
  TIMEOUT 100)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "kr29-flasher-demo ended with ${result}, not 0")
endif()

file(STRINGS "${TRACE}" lines)
set(count 0)
set(reply_us "")
set(block_sent FALSE)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^{\"t_us\":([0-9]+),\"op\":\"(set|get)\"" head "${line}")
  set(t_us "${CMAKE_MATCH_1}")
  set(op "${CMAKE_MATCH_2}")
  if(op STREQUAL "set" AND line MATCHES "44\"}$")
    if(NOT reply_us STREQUAL "")
      math(EXPR gap "${t_us} - ${reply_us}")
      if(gap LESS 10000)
        message(FATAL_ERROR "block ${count} went out ${gap} us after the reply before it")
      endif()
    endif()
    math(EXPR count "${count} + 1")
    set(block_sent TRUE)
  elseif(op STREQUAL "get" AND block_sent)
    set(reply_us "${t_us}")
    set(block_sent FALSE)
  endif()
endforeach()
if(count LESS ${blocks})
  message(FATAL_ERROR "the trace holds ${count} block reports, not at least ${blocks}")
endif()
message(STATUS "demo pace: ${count} blocks, none sooner than 10 ms after the reply before it")
