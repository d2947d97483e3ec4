# The frames of the whole runs are those of the bundled data in build/data.
add_dependencies(whole_run_frames_test bundled_data)
