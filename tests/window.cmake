# The window in a real X server (Xvfb): a small program of the test's own on the screen,
# read back from a dump of the whole screen.
add_executable(window_fixture_program ${CMAKE_CURRENT_LIST_DIR}/window_fixture_program.cpp)
target_link_libraries(window_fixture_program PRIVATE platform_play platform display services machine)
add_executable(xwd_colours ${CMAKE_CURRENT_LIST_DIR}/xwd_colours.cpp)
find_program(XVFB_PROGRAM Xvfb)
find_program(XWD_PROGRAM xwd)
if(XVFB_PROGRAM AND XWD_PROGRAM)
  add_test(NAME window_xvfb
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_xvfb_test.sh
      $<TARGET_FILE:window_fixture_program> $<TARGET_FILE:xwd_colours>)
  set_tests_properties(window_xvfb PROPERTIES TIMEOUT 120)
endif()
