# The web build's settings, included by the top-level CMakeLists.txt under emcmake.
#
#   emcmake cmake -S . -B build-web -DKORVAN_NATIVE_BUILD=$PWD/build
#
# It takes the machine, the services, the display and both programs as they are. What
# the native build generates with host tools (the font's glyphs, the bundled data) comes
# from a native build tree, which the web build brings up to date before it uses it.
set(KORVAN_NATIVE_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH
  "A native build tree of this source (for the font and the bundled data)")
if(NOT EXISTS "${KORVAN_NATIVE_BUILD}/CMakeCache.txt")
  message(FATAL_ERROR "The web build needs a configured native build tree for its font and "
    "data; make one first (cmake -S . -B build) or name it with -DKORVAN_NATIVE_BUILD=DIR.")
endif()

# Errors and the end of a program travel as exceptions, so they must be caught in the
# browser too (emscripten's default only lets them abort). Link-time optimisation and
# the WebAssembly features every current browser has (bulk memory for the block
# transfers, float-to-integer conversions without traps) make the steps faster.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
set(web_flags "-fexceptions -flto -mbulk-memory -mnontrapping-fptoint -msign-ext")
string(APPEND CMAKE_CXX_FLAGS " ${web_flags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${web_flags}")

# Emscripten's JavaScript optimiser needs Debian's node modules; a Node.js from another
# source does not look for them there.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# The tests run under Node.js. This emscripten's loader takes a fetch() that Node.js 18
# and later offer for one that loads its .wasm, which it cannot.
find_program(KORVAN_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVAN_NODE} --no-experimental-fetch)

# GoogleTest from Debian's sources, built for WebAssembly; the browser has no threads.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The native build's generated font and bundled data, brought up to date at every build,
# and its capture tool, which the browser tests hold the page against.
add_custom_target(native_generated
  COMMAND ${CMAKE_COMMAND} --build ${KORVAN_NATIVE_BUILD} --target platform bundled_data
    korvan-record
  COMMENT "Bringing the native build's font, bundled data and capture tool up to date"
  VERBATIM)
set(KORVAN_NATIVE_DATA "${KORVAN_NATIVE_BUILD}/data")
