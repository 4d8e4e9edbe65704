# Helpers shared by every folder's CMakeLists.txt.

# Adds every direct subfolder of ROOT that holds a CMakeLists.txt, in name order.
function(vor_add_subdirectories root)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${root})
    return()
  endif()
  file(GLOB children RELATIVE ${PROJECT_SOURCE_DIR}/${root} ${PROJECT_SOURCE_DIR}/${root}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${root}/${child}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${root}/${child} ${PROJECT_BINARY_DIR}/${root}/${child})
    endif()
  endforeach()
endfunction()

# vor_library(NAME <name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# One static library vor_<name> (alias vor::<name>) from every .cpp below the
# calling folder. Headers are included as "<name>/file.hpp" from src/.
function(vor_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(vor_${ARG_NAME} STATIC ${sources})
  add_library(vor::${ARG_NAME} ALIAS vor_${ARG_NAME})
  target_include_directories(vor_${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vor_${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# vor_sanitizer_defaults(<target>): the sanitizer settings of tests/support,
# for test programs and for the developer tools that run the embedded engine.
function(vor_sanitizer_defaults TARGET)
  target_sources(${TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)
endfunction()

# vor_test(NAME <module> [LIBS <targets>...] [SOURCES <files>...] [TEST_FILTER <gtest filter>]
#          [TEST_PREFIX <prefix>])
# One GoogleTest program <module>_tests from the given sources (default: every
# .cpp in the calling folder), its tests labelled with the module name.
# TEST_FILTER limits the tests listed one by one (for tests that only run
# under a fixture of their own, added by the caller). TEST_PREFIX goes in
# front of every test's name (a second program running the same tests).
function(vor_test)
  cmake_parse_arguments(ARG "" "NAME;TEST_FILTER;TEST_PREFIX" "LIBS;SOURCES" ${ARGN})
  set(filter)
  if(ARG_TEST_FILTER)
    set(filter TEST_FILTER ${ARG_TEST_FILTER})
  endif()
  if(ARG_TEST_PREFIX)
    list(APPEND filter TEST_PREFIX ${ARG_TEST_PREFIX})
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${ARG_NAME}_tests ${ARG_SOURCES})
  vor_sanitizer_defaults(${ARG_NAME}_tests)
  target_link_libraries(${ARG_NAME}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${ARG_NAME}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${ARG_NAME}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    ${filter}
    PROPERTIES LABELS ${ARG_NAME})
endfunction()

# vor_bench(NAME <name> [LIBS <targets>...] [SOURCES <files>...] [NO_SMOKE])
# One benchmark program bench_<name>. With the tests, its smoke run is a test
# too (bench_smoke.<name>, label bench-smoke): every benchmark once, briefly
# (bench/bench_smoke.hpp), so that a benchmark that no longer runs shows in
# the test run and not only in `make bench`. NO_SMOKE: a helper program of a
# benchmark script, with arguments of its own, and no benchmark itself.
function(vor_bench)
  cmake_parse_arguments(ARG "NO_SMOKE" "NAME" "LIBS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(bench_${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(bench_${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(bench_${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  if(VOR_BUILD_TESTS AND NOT ARG_NO_SMOKE)
    vor_sanitizer_defaults(bench_${ARG_NAME})
    add_test(NAME bench_smoke.${ARG_NAME}
             COMMAND bench_${ARG_NAME} --benchmark_min_time=0.000001 --benchmark_repetitions=1)
    set_tests_properties(bench_smoke.${ARG_NAME} PROPERTIES LABELS bench-smoke TIMEOUT 600
      ENVIRONMENT "VOR_BENCH_SMOKE=1;QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
