# The modules loaded at run time: what each run maps, and the modules hidden.
add_test(NAME modules COMMAND ${CMAKE_CURRENT_LIST_DIR}/modules_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(modules PROPERTIES TIMEOUT 180)
