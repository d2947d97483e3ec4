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

# The window's own keys (quit, pause, screenshots), sent with xdotool.
find_program(XDOTOOL_PROGRAM xdotool)
if(XVFB_PROGRAM AND XDOTOOL_PROGRAM AND XWD_PROGRAM)
  add_test(NAME window_keys_xvfb
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_keys_xvfb_test.sh
      $<TARGET_FILE:window_fixture_program> $<TARGET_FILE:korvan5> ${CMAKE_BINARY_DIR}/data
      $<TARGET_FILE:xwd_colours>)
  set_tests_properties(window_keys_xvfb PROPERTIES TIMEOUT 120)
endif()

# No window to be had: the terminal in a tmux pane, or none with one line, never a hang;
# a forced presenter that cannot be had.
find_program(TMUX_PROGRAM tmux)
if(TMUX_PROGRAM)
  add_test(NAME window_no_display
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_no_display_test.sh
      $<TARGET_FILE:window_fixture_program> $<TARGET_FILE:korvan4> ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(window_no_display PROPERTIES TIMEOUT 120)
endif()

# The clip key in the window: a clip made by korvan-record, the command told, and what
# the key says without korvan-record or with a full disk.
if(XVFB_PROGRAM AND XDOTOOL_PROGRAM)
  add_test(NAME clip_xvfb
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/clip_xvfb_test.sh $<TARGET_FILE:korvan4>
      ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(clip_xvfb PROPERTIES TIMEOUT 180)
endif()
