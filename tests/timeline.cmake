# The timeline's keys in the terminal (tmux) and the window (Xvfb, xdotool).
find_program(TMUX_PROGRAM tmux)
find_program(XVFB_PROGRAM Xvfb)
find_program(XDOTOOL_PROGRAM xdotool)
if(TMUX_PROGRAM AND XVFB_PROGRAM AND XDOTOOL_PROGRAM)
  add_test(NAME timeline_keys
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/timeline_keys_test.sh $<TARGET_FILE:korvan4>
      ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(timeline_keys PROPERTIES TIMEOUT 120)
endif()
