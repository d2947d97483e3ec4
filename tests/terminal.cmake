# The terminal presenter under tmux: a small program of the test's own, and the programs
# with small data, shown in a tmux pane and read back from it.
add_executable(terminal_fixture_program ${CMAKE_CURRENT_LIST_DIR}/terminal_fixture_program.cpp)
target_link_libraries(terminal_fixture_program PRIVATE platform_play platform display services machine)
add_executable(terminal_reading ${CMAKE_CURRENT_LIST_DIR}/terminal_reading.cpp)
target_link_libraries(terminal_reading PRIVATE platform_terminal platform display services machine)
find_program(TMUX_PROGRAM tmux)
if(TMUX_PROGRAM)
  add_test(NAME terminal_tmux
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/terminal_tmux_test.sh
      $<TARGET_FILE:terminal_fixture_program> $<TARGET_FILE:terminal_reading>
      $<TARGET_FILE:korvan4> $<TARGET_FILE:korvan5>)
  set_tests_properties(terminal_tmux PROPERTIES TIMEOUT 240)
endif()
find_program(XTERM_PROGRAM xterm)
find_program(XVFB_PROGRAM Xvfb)
find_program(XWD_PROGRAM xwd)
if(XTERM_PROGRAM AND XVFB_PROGRAM AND XWD_PROGRAM)
  add_test(NAME terminal_xterm_sixel
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/terminal_xterm_test.sh
      $<TARGET_FILE:terminal_fixture_program> $<TARGET_FILE:xwd_colours>)
  set_tests_properties(terminal_xterm_sixel PROPERTIES TIMEOUT 120)
endif()
# The signal sweep and the hostile answers run the fixture program on a pseudo-terminal
# of their own.
add_dependencies(terminal_signals_test terminal_fixture_program)
add_dependencies(terminal_hostile_answers_test terminal_fixture_program)
# The image stream's test inflates what it decodes.
find_package(ZLIB REQUIRED)
target_link_libraries(terminal_pixels_test PRIVATE ZLIB::ZLIB)
