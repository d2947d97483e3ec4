# libFuzzer targets, one per tests/fuzz/<name>_fuzz.cpp, built only with KORVAN_FUZZ on
# (tools/fuzz configures a clang build with the sanitizers for them).
option(KORVAN_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(KORVAN_FUZZ)
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(source ${fuzz_sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE platform display services machine)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
