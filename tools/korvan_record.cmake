# The capture tool: the programs on the virtual clock, recorded to PNG, text, GIF, y4m.
add_library(capture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/y4m_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_presenter.cpp)
target_link_libraries(capture PUBLIC platform PkgConfig::PNG GIF::GIF)

add_executable(korvan-record ${CMAKE_CURRENT_LIST_DIR}/korvan_record.cpp)
target_link_libraries(korvan-record PRIVATE korvan5_program korvan4_program capture platform)
set_target_properties(korvan-record PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
