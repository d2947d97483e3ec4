# The capture tool: the programs on the virtual clock, recorded to PNG, text, GIF, y4m and
# video files. The video files need FFmpeg's libraries, which ./check installs and ./play
# does not: without them korvan-record is built all the same and refuses --video.
pkg_check_modules(FFMPEG IMPORTED_TARGET libavformat libavcodec libavutil)
find_package(Threads REQUIRED)

# Palette PNGs, also for the data generator's previews.
add_library(png_writer STATIC ${CMAKE_CURRENT_LIST_DIR}/png_writer.cpp)
target_link_libraries(png_writer PUBLIC platform PkgConfig::PNG)

# The outputs of korvan-record, one tools/<kind>_output.cpp each, and their interface
# (recorder_output.cpp).
file(GLOB output_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_output.cpp)
add_library(capture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/output_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scaled_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/yuv420.cpp
  ${CMAKE_CURRENT_LIST_DIR}/y4m_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_kind.cpp
  ${output_sources}
  ${CMAKE_CURRENT_LIST_DIR}/capture_presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_writer.cpp)
target_link_libraries(capture PUBLIC korvan5_program korvan4_program platform png_writer GIF::GIF
  Threads::Threads)
# What links the capture exports its symbols, which the video module takes from it.
target_link_options(capture INTERFACE LINKER:--export-dynamic)
# The video files come from a module of their own, korvan-video.so, loaded for --video
# only: it links FFmpeg's libraries and takes everything of ours from korvan-record, so a
# run without a video maps none of them.
if(FFMPEG_FOUND)
  add_library(korvan_video MODULE ${CMAKE_CURRENT_LIST_DIR}/video_encoder_module.cpp)
  target_link_libraries(korvan_video PRIVATE PkgConfig::FFMPEG)
  set_target_properties(korvan_video PROPERTIES PREFIX "" OUTPUT_NAME korvan-video
    LIBRARY_OUTPUT_DIRECTORY ${KORVAN_BUILD_MODULE_DIR})
  install(TARGETS korvan_video LIBRARY DESTINATION ${KORVAN_INSTALLED_MODULE_DIR})
  add_dependencies(capture korvan_video)
  target_compile_definitions(capture PUBLIC KORVAN_VIDEO_FILES=1)
else()
  message(STATUS "korvan-record without video files: they need FFmpeg's libraries "
    "(tools/install-dependencies)")
  target_compile_definitions(capture PUBLIC KORVAN_VIDEO_FILES=0)
endif()

add_executable(korvan-record ${CMAKE_CURRENT_LIST_DIR}/korvan_record.cpp)
target_link_libraries(korvan-record PRIVATE capture platform)
set_target_properties(korvan-record PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Both looks of a captured frame side by side, for docs/looks.md.
add_executable(korvan-look-sheet ${CMAKE_CURRENT_LIST_DIR}/look_sheet.cpp)
target_link_libraries(korvan-look-sheet PRIVATE png_writer platform)
set_target_properties(korvan-look-sheet PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
