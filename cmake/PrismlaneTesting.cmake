# prismlane_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV VAR=value ...]
#                    [QUICK <qml folder>] [XVFB] [WINDOW_MANAGER] [SCREEN <width>x<height>])
#
# QUICK makes a Quick Test: it links Qt Quick Test and hands the test its folder of QML test
# files (relative to the calling CMakeLists.txt) as QUICK_TEST_SOURCE_DIR.
#
# XVFB runs the test on the xcb platform under a virtual X server of its own (xvfbrun.sh) instead
# of offscreen: for what offscreen lacks, such as the notification-area icon. WINDOW_MANAGER (which
# implies XVFB) runs a window manager on that server, for what needs window stacking, focus and
# panels; SCREEN sets the virtual screen's size (1920x1080 without it).
#
# Adds one Qt Test executable and registers it with CTest; one per area, and a library's tests
# link (LIBS) only that library and those below it. Every test runs through
# cmake/testenv.sh, which gives it a fresh private HOME, XDG_CONFIG_HOME, TMPDIR and
# XDG_RUNTIME_DIR so that settings, the registry stand-in, auto start and lock files
# never touch the real user's files.
#
# prismlane_add_test_run(<name> TARGET <test target> [LABELS ...] [ENV VAR=value ...] [XVFB]
#                        [WINDOW_MANAGER] [SCREEN <width>x<height>])
#
# Registers one more run of an existing test executable under another name, with more
# environment (a second language, say).
set(PRISMLANE_TESTENV "${CMAKE_CURRENT_LIST_DIR}/testenv.sh")
set(PRISMLANE_XVFBRUN "${CMAKE_CURRENT_LIST_DIR}/xvfbrun.sh")

# prismlane_test_code(<target>)
#
# Marks a target as test code. In a fuzzing tree the product's libraries carry libFuzzer's
# coverage and -O1; the tests gain nothing from either and compile much faster without.
function(prismlane_test_code target)
    if(PRISMLANE_BUILD_FUZZ)
        target_compile_options(${target} PRIVATE -O0 -fno-sanitize=fuzzer-no-link)
    endif()
endfunction()

# prismlane_sanitizer_env(<variable> [QUICK])
#
# Sets variable to the environment a test runs with in a sanitizer build (empty otherwise):
# the sanitizers' options and suppressions. QUICK is for Quick Tests.
function(prismlane_sanitizer_env variable)
    cmake_parse_arguments(S "QUICK" "" "" ${ARGN})
    set(env "")
    if(PRISMLANE_SANITIZE STREQUAL "thread")
        list(APPEND env "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=${PROJECT_SOURCE_DIR}/.ci/tsan.supp")
    elseif(PRISMLANE_SANITIZE STREQUAL "address")
        set(asan "detect_leaks=1:abort_on_error=1")
        if(S_QUICK)
            # Full stacks for every allocation: the leak suppressions of Qt Quick's image
            # textures name frames deep inside Qt's libraries, which the fast unwinder misses.
            string(APPEND asan ":fast_unwind_on_malloc=0")
        endif()
        list(APPEND env "ASAN_OPTIONS=${asan}"
                        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
                        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/.ci/lsan.supp")
    endif()
    set(${variable} "${env}" PARENT_SCOPE)
endfunction()

# The options of xvfbrun.sh for the XVFB, WINDOW_MANAGER and SCREEN arguments parsed with prefix
# T, after "xvfb"; "offscreen" when the test runs without an X server.
macro(_prismlane_display_options variable)
    set(${variable} offscreen)
    if(T_XVFB OR T_WINDOW_MANAGER OR T_SCREEN)
        set(${variable} xvfb)
        if(T_WINDOW_MANAGER)
            list(APPEND ${variable} --wm)
        endif()
        if(T_SCREEN)
            list(APPEND ${variable} --screen ${T_SCREEN})
        endif()
    endif()
endmacro()

function(prismlane_add_test name)
    cmake_parse_arguments(T "XVFB;WINDOW_MANAGER" "QUICK;SCREEN" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    if(NOT PRISMLANE_BUILD_TESTS)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    prismlane_test_code(${name})
    if("QUICK" IN_LIST T_KEYWORDS_MISSING_VALUES)
        message(FATAL_ERROR "prismlane_add_test(${name}): QUICK needs the test's QML folder")
    endif()
    if(T_QUICK)
        find_package(Qt6 REQUIRED COMPONENTS QuickTest)
        target_link_libraries(${name} PRIVATE Qt6::QuickTest)
        cmake_path(ABSOLUTE_PATH T_QUICK BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                   NORMALIZE OUTPUT_VARIABLE qml_dir)
        if(NOT IS_DIRECTORY "${qml_dir}")
            message(FATAL_ERROR "prismlane_add_test(${name}): no QML folder ${qml_dir}")
        endif()
        target_compile_definitions(${name} PRIVATE QUICK_TEST_SOURCE_DIR="${qml_dir}")
        set_target_properties(${name} PROPERTIES PRISMLANE_QUICK_TEST ON)
    endif()
    target_compile_definitions(${name} PRIVATE
        PRISMLANE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
        PRISMLANE_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    _prismlane_display_options(display)
    _prismlane_register_test(${name} ${name} "${display}" "${T_LABELS}" ${T_ENV})
endfunction()

function(prismlane_add_test_run name)
    cmake_parse_arguments(T "XVFB;WINDOW_MANAGER" "TARGET;SCREEN" "LABELS;ENV" ${ARGN})
    if(NOT PRISMLANE_BUILD_TESTS)
        return()
    endif()
    _prismlane_display_options(display)
    _prismlane_register_test(${name} ${T_TARGET} "${display}" "${T_LABELS}" ${T_ENV})
endfunction()

# display: "offscreen", or "xvfb" followed by the options of xvfbrun.sh.
function(_prismlane_register_test name target display labels)
    get_target_property(quick ${target} PRISMLANE_QUICK_TEST)
    set(command sh ${PRISMLANE_TESTENV} "${CMAKE_CURRENT_BINARY_DIR}/${name}.env" $<TARGET_FILE:${target}>)
    # A test function that hangs is stopped with a stack trace well before CTest gives up.
    set(env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QTEST_FUNCTION_TIMEOUT=120000)
    list(POP_FRONT display kind)
    if(kind STREQUAL "xvfb")
        set(command sh ${PRISMLANE_XVFBRUN} ${display} ${command})
        set(env QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software QTEST_FUNCTION_TIMEOUT=120000)
    endif()
    list(APPEND env ${ARGN})
    add_test(NAME ${name} COMMAND ${command})
    if(quick)
        prismlane_sanitizer_env(sanitizer QUICK)
    else()
        prismlane_sanitizer_env(sanitizer)
    endif()
    list(APPEND env ${sanitizer})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
    if(labels)
        set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    endif()
endfunction()
