# The capture tool: the programs on the virtual clock, recorded to PNG, text, GIF, video
# files (through FFmpeg's libraries) and y4m.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
find_package(Threads REQUIRED)
add_library(capture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/output_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scaled_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/yuv420.cpp
  ${CMAKE_CURRENT_LIST_DIR}/y4m_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording.cpp)
target_link_libraries(capture PUBLIC korvan5_program korvan4_program platform PkgConfig::PNG
  GIF::GIF PkgConfig::FFMPEG Threads::Threads)

add_executable(korvan-record ${CMAKE_CURRENT_LIST_DIR}/korvan_record.cpp)
target_link_libraries(korvan-record PRIVATE capture platform)
set_target_properties(korvan-record PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
