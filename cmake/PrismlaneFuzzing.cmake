# prismlane_add_fuzzer(<name> SOURCES ... [LIBS ...] [DICT file])
#
# Adds one libFuzzer harness: a source defining LLVMFuzzerTestOneInput (and, where it needs
# one, LLVMFuzzerInitialize) for one reader of outside input. Its seed corpus is
# fuzz/corpus/<name>/, a libFuzzer dictionary may go with it.
#
# With PRISMLANE_BUILD_FUZZ (clang) the harness links libFuzzer; scripts/fuzz.py replays its
# corpus and fuzzes it. In other builds with the tests it links a main of its own that runs
# every seed once, registered with CTest, so the harness keeps compiling with GCC and the
# seeds (and every finding added to them) are replayed by the test suite.
set(PRISMLANE_FUZZ_DIR "${PROJECT_SOURCE_DIR}/fuzz")

function(prismlane_add_fuzzer name)
    cmake_parse_arguments(F "" "DICT" "SOURCES;LIBS" ${ARGN})
    set(corpus "${PRISMLANE_FUZZ_DIR}/corpus/${name}")
    if(NOT IS_DIRECTORY "${corpus}")
        message(FATAL_ERROR "${name}: no seed corpus in ${corpus}")
    endif()
    if(F_DICT)
        get_filename_component(dict "${F_DICT}" ABSOLUTE BASE_DIR "${PRISMLANE_FUZZ_DIR}")
    else()
        set(dict "")
    endif()
    if(PRISMLANE_BUILD_FUZZ)
        add_executable(${name} ${F_SOURCES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz/bin")
        # One line per harness for scripts/fuzz.py: name, corpus, dictionary.
        file(APPEND "${CMAKE_BINARY_DIR}/fuzz/harnesses.txt" "${name}\t${corpus}\t${dict}\n")
    elseif(PRISMLANE_BUILD_TESTS)
        add_executable(${name} ${F_SOURCES} "${PRISMLANE_FUZZ_DIR}/replaymain.cpp")
        add_test(NAME ${name}
            COMMAND sh ${PRISMLANE_TESTENV} "${CMAKE_CURRENT_BINARY_DIR}/${name}.env"
                    $<TARGET_FILE:${name}> "${corpus}")
        prismlane_sanitizer_env(sanitizer)
        set(env QT_QPA_PLATFORM=offscreen ${sanitizer})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120 LABELS fuzz)
    else()
        return()
    endif()
    target_include_directories(${name} PRIVATE "${PRISMLANE_FUZZ_DIR}")
    target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()
