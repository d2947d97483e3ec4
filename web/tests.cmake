# The web build's tests, included by tests/CMakeLists.txt.
#
# The model's tests, built for WebAssembly and run under Node.js through the emulator
# (web/emscripten.cmake), on the real file system (NODERAWFS). The tests of what the web
# build does not have stay out:
#   terminal_*_test, window_*_test           the terminal presenter and the window
#   record_test, record_*_test               the capture tool (libpng, giflib, FFmpeg)
#   clip_test                                the clip key's child process
#   assets_test                              the data generator, a native tool, and the
#                                            PNGs it writes (libpng)
#   faults_test                              the native executables under faults: child
#                                            processes, memory limits, a terminal
#   key_mapping_test                         the window's SDL key codes; the browser's
#                                            keys have web/tests/web_keys_test.cpp
#   redirection_test                         the native executables' standard streams
#   screenshot_test                          the window's screenshots (libpng)
# Single tests that need another process or a thread skip themselves on the web, saying
# why.
set(not_on_the_web assets_test faults_test key_mapping_test redirection_test screenshot_test)
file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
  ${CMAKE_SOURCE_DIR}/web/tests/*_test.cpp)
foreach(source ${test_sources})
  get_filename_component(name ${source} NAME_WE)
  if(name IN_LIST not_on_the_web OR name MATCHES "^(terminal|window|record|clip)_")
    continue()
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE korvan5_program korvan4_program platform_web platform
    display services machine GTest::gtest GTest::gtest_main)
  # The bundled data and the tools are the native build's.
  target_compile_definitions(${name} PRIVATE KORVAN_BUILD_DIR="${KORVAN_NATIVE_BUILD}"
    KORVAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_options(${name} PRIVATE -sNODERAWFS -sALLOW_MEMORY_GROWTH)
  add_dependencies(${name} native_generated)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endforeach()

# The page in the system's Chromium, driven by playwright-core (npm ci --prefix web), each
# test serving the site on 127.0.0.1 itself; and what a visitor downloads.
set(site ${CMAKE_BINARY_DIR}/web/site)
add_test(NAME web_download_budget
  COMMAND ${KORVAN_NODE} ${CMAKE_SOURCE_DIR}/web/tests/budget_test.mjs ${site})
find_program(KORVAN_CHROMIUM NAMES chromium chromium-browser google-chrome)
if(KORVAN_CHROMIUM AND EXISTS ${CMAKE_SOURCE_DIR}/web/node_modules/playwright-core)
  foreach(name frames play)
    add_test(NAME web_${name}
      COMMAND ${KORVAN_NODE} ${CMAKE_SOURCE_DIR}/web/tests/${name}_test.mjs ${site}
        ${KORVAN_NATIVE_BUILD})
    set_tests_properties(web_${name} PROPERTIES ENVIRONMENT KORVAN_CHROMIUM=${KORVAN_CHROMIUM}
      TIMEOUT 300)
  endforeach()
  # Its pace is measured against the wall clock: alone, not beside a busy test.
  set_tests_properties(web_play PROPERTIES RUN_SERIAL TRUE)
else()
  message(WARNING "The browser tests need Chromium and web/node_modules "
    "(tools/install-dependencies --check installs both); they are left out.")
endif()
