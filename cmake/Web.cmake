# The browser build (scripts/build-web.sh): the program, the platform and the browser front end
# compiled to WebAssembly. No benchmarks, asset tools or native host libraries (SDL, sndfile,
# libpng): the generated assets come from a native build (KROL_NATIVE_BUILD_DIR).
# With KROL_WEB_TESTS the platform, card, player and program test suites are built too and run
# under node by ctest, so that the two builds cannot drift apart.
set(KROL_NATIVE_BUILD_DIR "" CACHE PATH "Native build whose generated assets the page takes")
option(KROL_WEB_TESTS "Build the test suites for WebAssembly" OFF)
if(NOT EXISTS "${KROL_NATIVE_BUILD_DIR}/assets/generated/rom_font.cpp")
  message(FATAL_ERROR "KROL_NATIVE_BUILD_DIR must name a native build (scripts/build.sh)")
endif()

# The program ends through a C++ exception that carries its exit code to the launcher.
add_compile_options(-fexceptions)
# Emscripten's clang flags unused namespace-scope constants, which g++ (the native build, where
# warnings are checked) does not: named constants kept beside their used siblings would
# otherwise break this build alone.
add_compile_options(-Wno-unused-const-variable)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

# CLI11 is header-only: the launcher's option parser comes along from the Debian package,
# through a folder of its own so that no other host header is in reach.
set(KROL_CLI11_INCLUDE ${CMAKE_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${KROL_CLI11_INCLUDE})
file(CREATE_LINK /usr/include/CLI ${KROL_CLI11_INCLUDE}/CLI SYMBOLIC)

# The generated sources, as assets/CMakeLists.txt makes them into libraries natively.
set(generated ${KROL_NATIVE_BUILD_DIR}/assets/generated)
add_library(krol_rom_font STATIC ${generated}/rom_font.cpp)
target_include_directories(krol_rom_font PUBLIC ${CMAKE_SOURCE_DIR})
add_library(krol_assets STATIC
  ${generated}/magazine_text.cpp ${generated}/font.cpp ${generated}/picture.cpp)
target_include_directories(krol_assets PUBLIC ${CMAKE_SOURCE_DIR})

foreach(area platform platform/gus platform/emulated_pc player/api shell host/web apps/krolweb)
  add_subdirectory(${area})
endforeach()

if(NOT KROL_WEB_TESTS)
  return()
endif()

set(KROL_RUN_DIR ${KROL_NATIVE_BUILD_DIR}/run)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_subdirectory(tools/modwriter)
enable_testing()

# One ctest per suite: node starts once and the suite runs whole. The real file system is
# reached through NODERAWFS, as the native tests reach it.
function(krol_web_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(skip IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${skip}$")
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} gtest gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE KROL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             KROL_RUN_DIR="${KROL_RUN_DIR}")
  target_link_options(${name} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sTOTAL_STACK=8MB)
  add_test(NAME web_${name} COMMAND ${name})
  set_tests_properties(web_${name} PROPERTIES ENVIRONMENT "KROL_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

krol_web_test(platform_tests tests/platform DEPS krol_platform)
krol_web_test(emulated_pc_tests tests/emulated_pc DEPS krol_emulated_pc)
krol_web_test(gus_tests tests/gus DEPS krol_gus)
# The krolplay command's own tests start the native command as a process.
krol_web_test(player_tests tests/player DEPS krol_player krol_emulated_pc krol_modwriter
  EXCLUDE krolplay_test.cpp krolplay_progress_test.cpp)
krol_web_test(krol_program_tests tests/program DEPS krol_magazine krol_emulated_pc krol_modwriter)
