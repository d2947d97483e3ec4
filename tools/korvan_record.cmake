# The capture tool: the programs on the virtual clock, recorded to PNG, text, GIF, y4m and
# video files. The video files need FFmpeg's libraries, which ./check installs and ./play
# does not: without them korvan-record is built all the same and refuses --video.
pkg_check_modules(FFMPEG IMPORTED_TARGET libavformat libavcodec libavutil)
find_package(Threads REQUIRED)

# Palette PNGs, also for the data generator's previews.
add_library(png_writer STATIC ${CMAKE_CURRENT_LIST_DIR}/png_writer.cpp)
target_link_libraries(png_writer PUBLIC platform PkgConfig::PNG)

add_library(capture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/output_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scaled_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/yuv420.cpp
  ${CMAKE_CURRENT_LIST_DIR}/y4m_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_kind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_file_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording.cpp)
target_link_libraries(capture PUBLIC korvan5_program korvan4_program platform png_writer GIF::GIF
  Threads::Threads)
if(FFMPEG_FOUND)
  target_sources(capture PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video_writer.cpp)
  target_link_libraries(capture PUBLIC PkgConfig::FFMPEG)
  target_compile_definitions(capture PUBLIC KORVAN_VIDEO_FILES=1)
else()
  message(STATUS "korvan-record without video files: they need FFmpeg's libraries "
    "(tools/install-dependencies)")
  target_sources(capture PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video_writer_missing.cpp)
  target_compile_definitions(capture PUBLIC KORVAN_VIDEO_FILES=0)
endif()

add_executable(korvan-record ${CMAKE_CURRENT_LIST_DIR}/korvan_record.cpp)
target_link_libraries(korvan-record PRIVATE capture platform)
set_target_properties(korvan-record PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
