# korvan-saver: its options and start moments in-process (saver_test), and in a real X
# server (Xvfb) drawing into a window of the test's own, looping and as a kiosk.
target_link_libraries(saver_test PRIVATE saver)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_executable(x11_window_fixture ${CMAKE_CURRENT_LIST_DIR}/x11_window_fixture.cpp)
target_link_libraries(x11_window_fixture PRIVATE PkgConfig::X11)
add_executable(saver_frame_check ${CMAKE_CURRENT_LIST_DIR}/saver_frame_check.cpp)
target_link_libraries(saver_frame_check PRIVATE platform PkgConfig::PNG)
find_program(XVFB_PROGRAM Xvfb)
find_program(XWD_PROGRAM xwd)
find_program(XDOTOOL_PROGRAM xdotool)
find_program(XWININFO_PROGRAM xwininfo)
if(XVFB_PROGRAM AND XWD_PROGRAM AND XDOTOOL_PROGRAM AND XWININFO_PROGRAM)
  add_test(NAME saver_xvfb
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/saver_xvfb_test.sh $<TARGET_FILE:korvan-saver>
      $<TARGET_FILE:korvan-record> $<TARGET_FILE:x11_window_fixture>
      $<TARGET_FILE:saver_frame_check> ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(saver_xvfb PROPERTIES TIMEOUT 180)
endif()
find_program(TMUX_PROGRAM tmux)
if(TMUX_PROGRAM)
  add_test(NAME saver_tmux
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/saver_tmux_test.sh $<TARGET_FILE:korvan-saver>
      ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(saver_tmux PROPERTIES TIMEOUT 120)
endif()
