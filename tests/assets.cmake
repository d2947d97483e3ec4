# The checks of the bundled data read build/data and run the generator again; they read
# its comparison pictures back with the capture tool's PNG reader.
add_dependencies(assets_test bundled_data korvan-generate-data)
target_link_libraries(assets_test PRIVATE capture)
