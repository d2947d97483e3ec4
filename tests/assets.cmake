# The checks of the bundled data read build/data and run the generator again.
add_dependencies(assets_test bundled_data)
