# nvkit_add_test(name SOURCES ... LIBS ...): a GoogleTest executable registered with CTest.
# Windows draw on Qt's offscreen platform, with or without a display; parameterised cases are
# named by their name generators, not by a byte dump of the parameter.
function(nvkit_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 300 ENVIRONMENT NVKIT_MSGBOX_ANSWER=default
      ENVIRONMENT_MODIFICATION QT_QPA_PLATFORM=set:offscreen)
endfunction()
