# The generator of the bundled data, and the nine files it writes into build/data as part
# of every build. The pictures themselves are a library, so that the icons are made from
# the same art.
file(GLOB art_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM art_sources ${CMAKE_CURRENT_LIST_DIR}/generate_data_main.cpp)
add_library(bundled_art STATIC ${art_sources})
target_link_libraries(bundled_art PUBLIC png_writer platform display services machine)
add_executable(korvan-generate-data ${CMAKE_CURRENT_LIST_DIR}/generate_data_main.cpp)
target_link_libraries(korvan-generate-data PRIVATE bundled_art)
set_target_properties(korvan-generate-data PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(bundled_data_dir ${CMAKE_BINARY_DIR}/data)
set(bundled_data_files ovntro1.pic ovntro.pic descene1.pic loading.pic korvan5.scr
  ice.map scape.pic korvan4.txt later.pic)
list(TRANSFORM bundled_data_files PREPEND ${bundled_data_dir}/)
add_custom_command(OUTPUT ${bundled_data_files}
  COMMAND korvan-generate-data ${bundled_data_dir}
  DEPENDS korvan-generate-data
  COMMENT "Generating the bundled data in ${bundled_data_dir}")
add_custom_target(bundled_data ALL DEPENDS ${bundled_data_files})
install(FILES ${bundled_data_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/korvan/data)
