# The terminal presenter under tmux: a small program of the test's own, and the programs
# with small data, shown in a tmux pane and read back from it.
add_executable(terminal_fixture_program ${CMAKE_CURRENT_LIST_DIR}/terminal_fixture_program.cpp)
target_link_libraries(terminal_fixture_program PRIVATE platform_play platform display services machine)
find_program(TMUX_PROGRAM tmux)
if(TMUX_PROGRAM)
  add_test(NAME terminal_tmux
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/terminal_tmux_test.sh
      $<TARGET_FILE:terminal_fixture_program> $<TARGET_FILE:korvan4>)
  set_tests_properties(terminal_tmux PROPERTIES TIMEOUT 180)
endif()
