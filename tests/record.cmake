# The capture tool's tests, tests/record_*_test.cpp (each named after the file of tools/ it
# tests; tests/record_test.cpp is korvan-record as a whole): they read its writers
# in-process and run build/korvan-record; its fault tests run the tool as a child process.
file(GLOB record_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/record_*test.cpp)
foreach(source ${record_tests})
  get_filename_component(name ${source} NAME_WE)
  target_link_libraries(${name} PRIVATE capture)
  add_dependencies(${name} korvan-record)
endforeach()
# The range test records the bundled data.
add_dependencies(record_video_output_test bundled_data)
# The timeline's frames are compared with korvan-record's PNGs.
add_dependencies(timeline_test korvan-record)
# The video tests decode the files they make with FFmpeg's libraries themselves.
pkg_check_modules(FFMPEG QUIET IMPORTED_TARGET libavformat libavcodec libavutil)
if(FFMPEG_FOUND)
  target_link_libraries(record_video_output_test PRIVATE PkgConfig::FFMPEG)
endif()
