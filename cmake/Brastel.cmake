# brastel_library(<target> [DEPS <targets...>])
# Every .cpp/.c file of the current folder (not sub-folders) goes into one static library.
function(brastel_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    brastel_use_pch(${target} brastel_library_pch)
    # The reach check needs one object a source (the module's link map then shows
    # which sources it pulls in); builds without it compile their libraries in
    # batches like the tests: the ThreadSanitizer build, and builds without tests
    # such as the Release build that renders and takes the editor's pictures.
    if(BRASTEL_TSAN OR NOT BRASTEL_TESTS)
      brastel_unity(${target})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Test and benchmark binaries compile their sources in batches of eight a
# translation unit: GoogleTest's headers and the engine's are then parsed once a
# batch instead of once a file, which is most of what the test build costs. The
# libraries of a build with tests stay one object a source, so that the module's
# link map shows which source files it pulls in (see brastel_library).
function(brastel_unity target)
  if(BRASTEL_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# In the sanitizer builds the test and benchmark sources themselves are compiled
# without optimisation and without the fuzzer's coverage: what they run is the
# libraries' code, which keeps both, and their own large test bodies then
# compile in well under half the time.
function(brastel_light_sources target)
  if(BRASTEL_FUZZ)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=fuzzer-no-link)
  elseif(BRASTEL_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# Precompiled headers (clang builds, BRASTEL_PCH): most of what a source costs to
# compile is parsing headers, the standard library's a large part of it in every
# library source and GoogleTest's in every test source (about two and a half CPU
# seconds a test translation unit under the sanitizer options). One header is
# precompiled for all libraries, one for all fuzz targets and one for all test
# binaries, and their sources read it instead: clang takes one precompiled header for compile lines that differ
# in their definitions and include folders, as long as the options that shape the
# language (optimisation, sanitizers, position independence) are alike, which they
# are within each group. The ThreadSanitizer build of the test command (GCC)
# parses every header as written, so a library source that forgets an include
# still fails there.
# The compiler cache takes what is compiled with a precompiled header only when told
# that the header's definitions and times need no check (it is made in the same
# build, from the same options, just before its users) and when the header carries
# no timestamp. Only these targets' compile lines pay for the extra process.
function(brastel_pch_launcher target)
  if(CCACHE_PROGRAM)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER /usr/bin/env
                 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                 ${CCACHE_PROGRAM})
  endif()
endfunction()

# brastel_add_pch(<target> HEADERS <headers...>)
# An object library whose only job is to precompile HEADERS for the targets that
# name it in brastel_use_pch().
function(brastel_add_pch target)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  if(NOT BRASTEL_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own translation unit.\n")
  add_library(${target} OBJECT ${source})
  target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
  brastel_pch_launcher(${target})
endfunction()

function(brastel_use_pch target pch)
  if(TARGET ${pch})
    target_precompile_headers(${target} REUSE_FROM ${pch})
    brastel_pch_launcher(${target})
  endif()
endfunction()

# The measured seconds of every test (tests/shard-seconds.txt, written by
# tools/shard-seconds from a test run): each test binary's sum, in hundredths of a
# second, as the global property BRASTEL_SHARD_CENTIS_<binary>.
function(brastel_read_shard_seconds table)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  set_property(GLOBAL PROPERTY BRASTEL_SHARD_SECONDS_TABLE "${table}")
  if(NOT EXISTS "${table}")
    return()
  endif()
  file(STRINGS "${table}" lines REGEX "^[^#]")
  set(binaries "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^\t]+)\t([0-9]+)\.([0-9][0-9])\t")
      set(binary ${CMAKE_MATCH_1})
      if(NOT DEFINED centis_${binary})
        set(centis_${binary} 0)
        list(APPEND binaries ${binary})
      endif()
      math(EXPR centis_${binary} "${centis_${binary}} + ${CMAKE_MATCH_2} * 100 + 1${CMAKE_MATCH_3} - 100")
    endif()
  endforeach()
  foreach(binary IN LISTS binaries)
    set_property(GLOBAL PROPERTY BRASTEL_SHARD_CENTIS_${binary} ${centis_${binary}})
  endforeach()
endfunction()

# brastel_tests(<folder> LIBS <targets...> [SECONDS <estimate>])
# One GoogleTest binary per folder of tests/. By default each test is its own CTest
# entry. With BRASTEL_TEST_SHARDS the binary is registered as shards instead (one
# process a shard): a sanitizer process costs a third of a second to start and check
# for leaks, more than most tests take, so the full run starts a few hundred processes
# instead of thousands. A binary whose tests have measured seconds (see
# brastel_read_shard_seconds) gets a shard a minute of them, and each shard process
# picks its tests by those seconds (tests/common/TestMain.cpp), so that the shards
# take alike and none is a long tail on two cores; SECONDS, the estimate of what the
# whole binary takes on a two-core machine, is the least it counts on, and sets the
# shards of a binary not measured yet, which GoogleTest's own sharding splits by
# count. The shards' cost makes CTest start the longest first.
function(brastel_tests folder)
  cmake_parse_arguments(ARG "" "SECONDS" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name "${folder}")
  add_executable(test_${name} ${sources} $<TARGET_OBJECTS:brastel_testmain>)
  # No checkout path on the compile lines (sourcePath() of the test support
  # knows it), so that the compiler cache serves every clone alike.
  target_link_libraries(test_${name} PRIVATE brastel_testsupport ${ARG_LIBS} GTest::gtest GTest::gmock)
  brastel_unity(test_${name})
  brastel_light_sources(test_${name})
  brastel_use_pch(test_${name} brastel_test_pch)
  if(NOT BRASTEL_TEST_SHARDS)
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "BRASTEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                         DISCOVERY_TIMEOUT 60)
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 30)
  endif()
  get_property(centis GLOBAL PROPERTY BRASTEL_SHARD_CENTIS_test_${name})
  get_property(table GLOBAL PROPERTY BRASTEL_SHARD_SECONDS_TABLE)
  # The measured seconds, but never fewer than the estimate: tests the table does not
  # know yet add to a binary's time.
  if(centis)
    math(EXPR measured "(${centis} + 99) / 100")
    if(measured GREATER ARG_SECONDS)
      set(ARG_SECONDS ${measured})
    endif()
  endif()
  math(EXPR shards "(${ARG_SECONDS} + 59) / 60")
  math(EXPR cost "${ARG_SECONDS} / ${shards}")
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    if(centis)
      set(split "BRASTEL_SHARD_SECONDS=${table};BRASTEL_SHARD_BINARY=test_${name};BRASTEL_SHARD_COUNT=${shards};BRASTEL_SHARD_INDEX=${index}")
    else()
      set(split "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endif()
    add_test(NAME test_${name}.${index}of${shards} COMMAND test_${name})
    set_tests_properties(test_${name}.${index}of${shards} PROPERTIES
                         ENVIRONMENT "BRASTEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};${split}"
                         COST ${cost} TIMEOUT 1800)
  endforeach()
endfunction()

# brastel_bench(<folder> LIBS <targets...>)
function(brastel_bench folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name "${folder}")
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  brastel_unity(bench_${name})
  brastel_light_sources(bench_${name})
  # A sanitizer build only keeps the benchmarks compiling (their figures come from a
  # Release build): their own sources skip the sanitizers' instrumentation, nearly
  # half of what they cost to compile; the libraries they link keep it.
  if(BRASTEL_FUZZ OR BRASTEL_SANITIZE)
    target_compile_options(bench_${name} PRIVATE -fno-sanitize=address,undefined)
  endif()
endfunction()

# brastel_fuzz_target(<name> LIBS <targets...> [MAX_LEN <bytes>])
# fuzz/<name>.cpp becomes the libFuzzer binary fuzz_<name>, registered with CTest (label
# "fuzz"): it runs the regression inputs that tools/fuzz-seeds makes for <name>, then fuzzes
# for a short fixed time from its seeds (tools/fuzz-target), and fails on any finding.
function(brastel_fuzz_target name)
  cmake_parse_arguments(ARG "" "MAX_LEN" "LIBS" ${ARGN})
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE brastel_fuzzsupport ${ARG_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  brastel_use_pch(fuzz_${name} brastel_fuzz_pch)
  add_dependencies(brastel_fuzz_targets fuzz_${name})
  add_test(NAME fuzz_${name}
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/fuzz-target $<TARGET_FILE:fuzz_${name}> ${name}
                   ${CMAKE_BINARY_DIR}/fuzz ${ARG_MAX_LEN})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz FIXTURES_REQUIRED fuzz_inputs)
endfunction()
