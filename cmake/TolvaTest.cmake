include(GoogleTest)
enable_testing()

# A sanitizer build runs several times slower, so its tests get more time.
if(TOLVA_SANITIZE)
  set(TOLVA_TEST_TIMEOUT 480)
else()
  set(TOLVA_TEST_TIMEOUT 120)
endif()

# Every test runs under tolva-test-reaper (tools/test_reaper): nothing it
# starts outlives it, and its temporary files go with it. Each add_test names
# it first; a test program of tolva_add_gtest gets it as its emulator, which
# ctest puts before the program (the test list is read through it too).
set(TOLVA_TEST_REAPER ${CMAKE_BINARY_DIR}/test-reaper/tolva-test-reaper)

# tolva_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT <s>] [DISPLAY])
# DISPLAY runs the test binary inside its own Xvfb server. TIMEOUT is for
# tests whose rounds of real builds take long on a loaded machine.
function(tolva_add_gtest name)
  cmake_parse_arguments(T "DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${TOLVA_TEST_REAPER})
  if(T_DISPLAY)
    add_test(NAME ${name}
             COMMAND ${TOLVA_TEST_REAPER} ${PROJECT_SOURCE_DIR}/scripts/with-display $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "display;${T_LABELS}" TIMEOUT 300)
  else()
    set(props TIMEOUT ${TOLVA_TEST_TIMEOUT})
    if(T_TIMEOUT)
      math(EXPR timeout "${T_TIMEOUT} * ${TOLVA_TEST_TIMEOUT} / 120")
      set(props TIMEOUT ${timeout})
    endif()
    if(T_LABELS)
      list(APPEND props LABELS "${T_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
  endif()
endfunction()

# tolva_add_fuzzer(<name> SOURCES ... SEEDS <target> [DEPENDS ...] [INCLUDES ...]
#                  [OPTIONS ...] [LINK ...] [SECONDS <n>])
# A libFuzzer target built by clang 19 with ASan and UBSan (undefined behaviour
# ends the run like a crash) and the project's warnings, from the parser's own
# sources, relative to the calling folder.
# Each source compiles on its own, through the compiler launcher (ccache) when
# one is set, and its headers are tracked; DEPENDS names any other input.
# The SEEDS program writes its small starting corpus; the test then runs the
# fuzzer for SECONDS (default 5) on it and on the corpus kept in the
# repository (fuzz/corpora/<name>), which it reads and never writes.
# `make fuzz` (scripts/fuzz) runs the targets listed in build/fuzz/targets.tsv
# and keeps what they find. Without clang 19 the test is skipped.
set(TOLVA_FUZZ_CORPORA ${PROJECT_SOURCE_DIR}/fuzz/corpora)
add_custom_target(tolva_fuzzers)

function(tolva_write_fuzz_list)
  get_property(rows GLOBAL PROPERTY TOLVA_FUZZERS)
  list(JOIN rows "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/targets.tsv CONTENT "${content}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tolva_write_fuzz_list)

function(tolva_add_fuzzer name)
  cmake_parse_arguments(F "" "SEEDS;SECONDS" "SOURCES;DEPENDS;INCLUDES;OPTIONS;LINK" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 5)
  endif()
  if(NOT CLANG19)
    add_test(NAME ${name} COMMAND ${TOLVA_TEST_REAPER} sh -c "echo 'clang++-19 is missing: ${name} is skipped'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    return()
  endif()
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  set(flags -std=c++23 -g -O1 -Wall -Wextra -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
            ${F_OPTIONS}
            -I${CMAKE_CURRENT_SOURCE_DIR}/..)
  foreach(dir IN LISTS F_INCLUDES)
    list(APPEND flags -I${dir})
  endforeach()
  set(objects)
  set(index 0)
  foreach(source IN LISTS F_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(GET path STEM stem)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.objects/${index}-${stem}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${CLANG19} ${flags} -MD -MF ${object}.d -c ${path} -o ${object}
      DEPENDS ${path} ${F_DEPENDS}
      DEPFILE ${object}.d
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      COMMENT "Compiling ${stem} for the fuzz target ${name} with clang 19"
      VERBATIM)
    list(APPEND objects ${object})
    math(EXPR index "${index} + 1")
  endforeach()
  add_custom_command(
    OUTPUT ${fuzzer}
    COMMAND ${CLANG19} -fsanitize=fuzzer,address,undefined ${objects} -o ${fuzzer} ${F_LINK}
    DEPENDS ${objects}
    COMMENT "Linking the fuzz target ${name}"
    VERBATIM)
  add_custom_target(${name}_build ALL DEPENDS ${fuzzer})
  add_dependencies(tolva_fuzzers ${name}_build ${F_SEEDS})
  set(kept ${TOLVA_FUZZ_CORPORA}/${name})
  set_property(GLOBAL APPEND PROPERTY TOLVA_FUZZERS "${name}\t${fuzzer}\t$<TARGET_FILE:${F_SEEDS}>\t${kept}")
  add_test(NAME ${name}_seeds COMMAND ${TOLVA_TEST_REAPER} $<TARGET_FILE:${F_SEEDS}> ${corpus})
  set_tests_properties(${name}_seeds PROPERTIES FIXTURES_SETUP ${name}_corpus)
  # New finds go to the first folder only: the kept corpus stays as it is.
  set(kept_arg)
  if(IS_DIRECTORY ${kept})
    set(kept_arg ${kept})
  endif()
  add_test(NAME ${name}
           COMMAND ${TOLVA_TEST_REAPER} ${fuzzer} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=10 ${corpus} ${kept_arg})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name}_corpus TIMEOUT 120)
endfunction()
