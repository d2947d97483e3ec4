# The capture tool's tests read its writers in-process and run build/korvan-record.
target_link_libraries(record_test PRIVATE capture)
add_dependencies(record_test korvan-record)
