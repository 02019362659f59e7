# The reply time-out the tests run with (NVKIT_REPLY_TIMEOUT_MS): a fault that only costs a
# time-out costs this instead of the 1 or 2 s a user waits. Long enough for a simulator on a busy
# machine; the sanitizer builds run several times slower and get more. The tests' simulated ISP
# chips take no time, so programming runs skip the waits real chips need (NVKIT_ISP_WAIT_PERCENT).
if(NVKIT_SANITIZE OR NVKIT_TSAN)
  set(nvkit_test_reply_timeout_ms 1500)
else()
  set(nvkit_test_reply_timeout_ms 500)
endif()
set(NVKIT_TEST_REPLY_TIMEOUT_MS ${nvkit_test_reply_timeout_ms} CACHE STRING
  "reply time-out in ms for the tests run by ctest (NVKIT_REPLY_TIMEOUT_MS)")

# nvkit_add_test(name SOURCES ... LIBS ...): a GoogleTest executable registered with CTest.
# Windows draw on Qt's offscreen platform, with or without a display; parameterised cases are
# named by their name generators, not by a byte dump of the parameter.
function(nvkit_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 300 ENVIRONMENT_MODIFICATION QT_QPA_PLATFORM=set:offscreen)
  # The discovered tests' environment, set by a script CTest runs after the discovery's own:
  # the discovery hands on each property value as one word, so a list of variables cannot
  # pass through it.
  set(environment "NVKIT_MSGBOX_ANSWER=default"
    "NVKIT_REPLY_TIMEOUT_MS=${NVKIT_TEST_REPLY_TIMEOUT_MS}" "NVKIT_ISP_WAIT_PERCENT=0")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT "if(${name}_TESTS)
  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
