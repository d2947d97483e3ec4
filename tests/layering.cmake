# The layering of the folders, checked on every test run.
add_test(NAME layering COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/layering_test.sh ${CMAKE_SOURCE_DIR})
