# Small helpers so each module folder only drops its sources in place.

# Sources of a library: every .cpp below `dir`, except tests, fuzz targets and main.cpp files.
# Paths are matched below `dir` only: the checkout's own path may well have a "tests" folder.
function(quavermix_library_sources out dir)
  file(GLOB_RECURSE srcs RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "(^|/)(tests|fuzz)/")
  list(FILTER srcs EXCLUDE REGEX "(^|/)main\\.cpp$")
  list(TRANSFORM srcs PREPEND ${dir}/)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Unit-test sources of the modules below `dir`: every .cpp in a tests/ folder at any depth,
# except `dir`/tests itself, which holds the whole-program tests.
function(quavermix_unit_test_sources out dir)
  file(GLOB_RECURSE srcs RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs INCLUDE REGEX "(^|/)tests/")
  list(FILTER srcs EXCLUDE REGEX "^tests/")
  list(TRANSFORM srcs PREPEND ${dir}/)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# One GoogleTest program from the given sources, registered with CTest case by case.
# EMULATOR runs every case (and the listing) through a wrapper such as testing/sandbox.
function(quavermix_gtest name)
  cmake_parse_arguments(ARG "" "EMULATOR;TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUAVERMIX_BUILD_DIR="${CMAKE_BINARY_DIR}"
    QUAVERMIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(ARG_EMULATOR)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_EMULATOR}")
  endif()
  # Cases are named "<program>.<Suite>.<Case>", so `ctest -R <program>` selects one program.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE 77)
endfunction()
