# The capture tool's tests read its writers in-process and run build/korvan-record; its
# fault tests run the tool as a child process.
target_link_libraries(record_test PRIVATE capture)
add_dependencies(record_test korvan-record)
target_link_libraries(record_faults_test PRIVATE capture)
add_dependencies(record_faults_test korvan-record)
# The timeline's frames are compared with korvan-record's PNGs.
add_dependencies(timeline_test korvan-record)
# record_test decodes the video files it makes with FFmpeg's libraries itself.
pkg_check_modules(FFMPEG QUIET IMPORTED_TARGET libavformat libavcodec libavutil)
if(FFMPEG_FOUND)
  target_link_libraries(record_test PRIVATE PkgConfig::FFMPEG)
endif()
