# The web build's tests, included by tests/CMakeLists.txt.
#
# The model's tests, built for WebAssembly and run under Node.js through the emulator
# (web/emscripten.cmake), on the real file system (NODERAWFS). The tests of what the web
# build does not have stay out:
#   terminal_*_test, window_*_test           the terminal presenter and the window
#   saver_test                               korvan-saver (Xlib, the window, the terminal)
#   record_test, record_*_test               the capture tool (libpng, giflib, FFmpeg)
#   clip_test                                the clip key's child process
#   gif_encoder_test                         the page's GIF encoder read back by giflib,
#                                            natively; the page's clip has
#                                            web/tests/clip_test.mjs
#   assets_test                              the data generator, a native tool, and the
#                                            PNGs it writes (libpng)
#   data_folder_test                         the native executables' own data folder
#   faults_test                              the native executables under faults: child
#                                            processes, memory limits, a terminal
#   key_mapping_test                         the window's SDL key codes; the browser's
#                                            keys have web/tests/web_keys_test.cpp
#   redirection_test                         the native executables' standard streams
#   screenshot_test                          the window's screenshots (libpng)
#   timeline_test                            compared with the native korvan-record's
#                                            PNGs (libpng, child processes); the page's
#                                            timeline has web/tests/timeline_test.mjs
# Single tests that need another process or a thread skip themselves on the web, saying
# why.
set(not_on_the_web assets_test data_folder_test faults_test gif_encoder_test key_mapping_test
  redirection_test screenshot_test timeline_test)
file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
  ${CMAKE_SOURCE_DIR}/web/tests/*_test.cpp)
foreach(source ${test_sources})
  get_filename_component(name ${source} NAME_WE)
  if(name IN_LIST not_on_the_web OR name MATCHES "^(terminal|window|record|saver|clip)_")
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

# The page in the system's Chromium, driven by playwright-core, and in the system's
# Firefox ESR, driven by puppeteer-core through WebDriver BiDi (npm ci --prefix web); each
# test serves the site on 127.0.0.1 itself. And what a visitor downloads.
set(site ${CMAKE_BINARY_DIR}/web/site)
add_test(NAME web_download_budget
  COMMAND ${KORVAN_NODE} ${CMAKE_SOURCE_DIR}/web/tests/budget_test.mjs ${site})
set(browser_tests frames play look timeline clip player)
find_program(KORVAN_CHROMIUM NAMES chromium chromium-browser google-chrome)
find_program(KORVAN_FIREFOX NAMES firefox-esr firefox)
set(browsers)
if(KORVAN_CHROMIUM AND EXISTS ${CMAKE_SOURCE_DIR}/web/node_modules/playwright-core)
  list(APPEND browsers chromium)
endif()
if(KORVAN_FIREFOX AND EXISTS ${CMAKE_SOURCE_DIR}/web/node_modules/puppeteer-core)
  list(APPEND browsers firefox)
endif()
foreach(browser ${browsers})
  # Chromium's tests keep their first names; Firefox's end in _firefox.
  set(suffix "")
  if(NOT browser STREQUAL chromium)
    set(suffix _${browser})
  endif()
  foreach(name ${browser_tests})
    add_test(NAME web_${name}${suffix}
      COMMAND ${KORVAN_NODE} ${CMAKE_SOURCE_DIR}/web/tests/${name}_test.mjs ${site}
        ${KORVAN_NATIVE_BUILD})
    set_tests_properties(web_${name}${suffix} PROPERTIES ENVIRONMENT
      "KORVAN_BROWSER=${browser};KORVAN_CHROMIUM=${KORVAN_CHROMIUM};KORVAN_FIREFOX=${KORVAN_FIREFOX}"
      TIMEOUT 300)
  endforeach()
  # Their pace is measured against the wall clock: alone, not beside a busy test.
  set_tests_properties(web_play${suffix} web_player${suffix} PROPERTIES RUN_SERIAL TRUE)
endforeach()
# The page's own controls, with Chromium's touch screen and its file:// rules.
if(browsers MATCHES chromium)
  add_test(NAME web_page
    COMMAND ${KORVAN_NODE} ${CMAKE_SOURCE_DIR}/web/tests/page_test.mjs ${site}
      ${KORVAN_NATIVE_BUILD})
  set_tests_properties(web_page PROPERTIES ENVIRONMENT
    "KORVAN_BROWSER=chromium;KORVAN_CHROMIUM=${KORVAN_CHROMIUM}" TIMEOUT 300)
endif()
if(NOT browsers MATCHES chromium OR NOT browsers MATCHES firefox)
  message(WARNING "The browser tests need Chromium, Firefox ESR and web/node_modules "
    "(tools/install-dependencies installs them); those of a missing browser are left out.")
endif()
