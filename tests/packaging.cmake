# The Debian package, made by cpack from this build and unpacked into a scratch root.
# A build under the sanitizers is not one a user would install, so it is not packaged.
if(NOT KORVAN_SANITIZE)
  add_test(NAME package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(package PROPERTIES TIMEOUT 180 ENVIRONMENT CPACK=${CMAKE_CPACK_COMMAND})
endif()
