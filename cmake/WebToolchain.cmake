# The browser build's toolchain: Debian's Emscripten, with node (as the machine has it) to run
# what it builds. The generated JS asks node for fetch unless told otherwise, and node 20's
# fetch stands in the way of its file loading, hence the flag.
set(KROL_EMSCRIPTEN_ROOT "$ENV{EMSCRIPTEN}")
if(NOT KROL_EMSCRIPTEN_ROOT)
  set(KROL_EMSCRIPTEN_ROOT /usr/share/emscripten)
endif()
find_program(KROL_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KROL_NODE};--no-experimental-fetch" CACHE STRING
    "Runs the WebAssembly builds' programs" FORCE)
include(${KROL_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
