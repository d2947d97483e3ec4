# docs/quirks.md, the markers in the code and the tests that pin them, checked on every
# test run.
add_test(NAME quirks COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/quirks_test.sh ${CMAKE_SOURCE_DIR})
