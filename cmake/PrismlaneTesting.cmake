# prismlane_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV VAR=value ...]
#                    [COST <seconds> | <file>=<seconds> ...] [QUICK <qml folder>] [XVFB]
#                    [WINDOW_MANAGER | XFWM4] [SCREEN <width>x<height>] [DESKTOP <name>])
#
# QUICK makes a Quick Test: it links Qt Quick Test and runs the test files (tst_*.qml) of its
# folder (relative to the calling CMakeLists.txt). Each file is a CTest test of its own, named
# <name>_<file name without tst_ and .qml>, where the folder holds more than one; that lets CTest
# run them side by side.
#
# XVFB runs the test on the xcb platform under a virtual X server of its own (xvfbrun.sh) instead
# of offscreen: for what offscreen lacks, such as the notification-area icon. WINDOW_MANAGER (which
# implies XVFB) runs a window manager on that server, for what needs window stacking, focus and
# panels; XFWM4 (which implies XVFB) runs Xfce's compositing window manager there instead of
# openbox; SCREEN sets the virtual screen's size (1920x1080 without it). DESKTOP (which implies
# XVFB) names the desktop the test runs on (XDG_CURRENT_DESKTOP, which xvfbrun.sh otherwise
# clears): GNOME makes Qt pick GTK's platform theme and with it GTK's file dialog.
#
# COST is about how many seconds the test takes: CTest starts the longest first, so that one
# long test does not finish alone at the end of a parallel run. Give it where a test takes more
# than a few seconds. For a Quick Test whose files are tests of their own, <file>=<seconds> gives
# one file's (the file named as in its test's name: screens for tst_screens.qml).
#
# Adds one Qt Test executable and registers it with CTest; one per area, and a library's tests
# link (LIBS) only that library and those below it. Every test runs through
# cmake/testenv.sh, which gives it a fresh private HOME, XDG_CONFIG_HOME, TMPDIR and
# XDG_RUNTIME_DIR so that settings, the registry stand-in, auto start and lock files
# never touch the real user's files.
#
# Paths reach a test through its environment, never through a compile definition, so that the
# objects of one checkout serve a build of another from the compiler cache (testpaths.h reads
# them): PRISMLANE_TEST_DATA (the data folder beside the test's CMakeLists.txt),
# PRISMLANE_TEST_BINARY_DIR (its build folder), PRISMLANE_TESTSUPPORT_DATA and PRISMLANE_TESTGAME
# (the test support's data and stand-in game), and whatever a test's ENV adds.
#
# prismlane_add_test_run(<name> TARGET <test target> [LABELS ...] [ENV VAR=value ...] [COST ...]
#                        [XVFB] [WINDOW_MANAGER | XFWM4] [SCREEN <width>x<height>]
#                        [DESKTOP <name>]
#                        [ARGS ...] [FILES ...])
#
# Registers one more run of an existing test executable under another name, with more
# environment (a second language, say). ARGS go to the executable: a Qt Test's function names
# run only those. FILES limits a Quick Test's run to those of its test files (named as for
# COST). A run whose ENV sets LANG (a second language) is left out
# of sanitizer trees: the language changes texts and layout, not what the sanitizers look at.
set(PRISMLANE_TESTENV "${CMAKE_CURRENT_LIST_DIR}/testenv.sh")
set(PRISMLANE_XVFBRUN "${CMAKE_CURRENT_LIST_DIR}/xvfbrun.sh")
set(PRISMLANE_TESTSUPPORT_DATA "${PROJECT_SOURCE_DIR}/os/tests/support/data")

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

# The options of xvfbrun.sh for the XVFB, WINDOW_MANAGER, XFWM4, SCREEN and DESKTOP arguments parsed
# with prefix T, after "xvfb"; "offscreen" when the test runs without an X server.
macro(_prismlane_display_options variable)
    set(${variable} offscreen)
    if(T_XVFB OR T_WINDOW_MANAGER OR T_XFWM4 OR T_SCREEN OR T_DESKTOP)
        set(${variable} xvfb)
        if(T_XFWM4)
            list(APPEND ${variable} --xfwm4)
        elseif(T_WINDOW_MANAGER)
            list(APPEND ${variable} --wm)
        endif()
        if(T_SCREEN)
            list(APPEND ${variable} --screen ${T_SCREEN})
        endif()
        if(T_DESKTOP)
            list(APPEND ${variable} --desktop ${T_DESKTOP})
        endif()
    endif()
endmacro()

function(prismlane_add_test name)
    cmake_parse_arguments(T "XVFB;WINDOW_MANAGER;XFWM4" "QUICK;SCREEN;DESKTOP"
        "SOURCES;LIBS;LABELS;ENV;COST" ${ARGN})
    if(NOT PRISMLANE_BUILD_TESTS)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    prismlane_test_code(${name})
    if("QUICK" IN_LIST T_KEYWORDS_MISSING_VALUES)
        message(FATAL_ERROR "prismlane_add_test(${name}): QUICK needs the test's QML folder")
    endif()
    set_target_properties(${name} PROPERTIES
        PRISMLANE_TEST_DATA "${CMAKE_CURRENT_SOURCE_DIR}/data"
        PRISMLANE_TEST_BINARY_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    if(T_QUICK)
        find_package(Qt6 REQUIRED COMPONENTS QuickTest)
        target_link_libraries(${name} PRIVATE Qt6::QuickTest)
        cmake_path(ABSOLUTE_PATH T_QUICK BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                   NORMALIZE OUTPUT_VARIABLE qml_dir)
        if(NOT IS_DIRECTORY "${qml_dir}")
            message(FATAL_ERROR "prismlane_add_test(${name}): no QML folder ${qml_dir}")
        endif()
        set_target_properties(${name} PROPERTIES PRISMLANE_QUICK_TEST "${qml_dir}")
    endif()
    _prismlane_display_options(display)
    _prismlane_register_test(${name} ${name} "${display}" "${T_LABELS}" "${T_COST}" "" ""
        ${T_ENV})
endfunction()

function(prismlane_add_test_run name)
    cmake_parse_arguments(T "XVFB;WINDOW_MANAGER;XFWM4" "TARGET;SCREEN;DESKTOP"
                          "LABELS;ENV;COST;ARGS;FILES" ${ARGN})
    if(NOT PRISMLANE_BUILD_TESTS)
        return()
    endif()
    if(NOT PRISMLANE_SANITIZE STREQUAL "" AND "${T_ENV}" MATCHES "(^|;)LANG=")
        return()
    endif()
    # Nor the runs on the OpenGL scene graph: Mesa's software rasteriser compiles code on each
    # render thread, and the full-stack unwinding the Quick tests' leak suppressions need then
    # deadlocks in the unwinder (an allocation made under its lock unwinds again).
    if(NOT PRISMLANE_SANITIZE STREQUAL "" AND "${T_ENV}" MATCHES "(^|;)QSG_RHI_BACKEND=opengl")
        return()
    endif()
    _prismlane_display_options(display)
    _prismlane_register_test(${name} ${T_TARGET} "${display}" "${T_LABELS}" "${T_COST}"
        "${T_ARGS}" "${T_FILES}" ${T_ENV})
endfunction()

# display: "offscreen", or "xvfb" followed by the options of xvfbrun.sh. A Quick Test is one
# CTest test per test file where its folder holds more than one. args: the executable's
# arguments. files: the test files to run (all where empty).
function(_prismlane_register_test name target display labels costs args files)
    get_target_property(quick_dir ${target} PRISMLANE_QUICK_TEST)
    get_target_property(data_dir ${target} PRISMLANE_TEST_DATA)
    get_target_property(binary_dir ${target} PRISMLANE_TEST_BINARY_DIR)
    # A test function that hangs is stopped with a stack trace before CTest gives up (at 300 s).
    # Qt 6.4's watchdog can miss the restart between two functions when the machine is busy (it
    # waits on with its first deadline), so its time may span several functions: it gets most of
    # CTest's time, not a function's share.
    set(watchdog QTEST_FUNCTION_TIMEOUT=270000)
    set(env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software ${watchdog})
    list(POP_FRONT display kind)
    if(kind STREQUAL "xvfb")
        set(env QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software ${watchdog})
    endif()
    list(APPEND env
        "PRISMLANE_TEST_DATA=${data_dir}"
        "PRISMLANE_TEST_BINARY_DIR=${binary_dir}"
        "PRISMLANE_TESTSUPPORT_DATA=${PRISMLANE_TESTSUPPORT_DATA}"
        "PRISMLANE_TESTGAME=$<TARGET_FILE:prismlane_testgame>"
        ${ARGN})
    if(quick_dir)
        prismlane_sanitizer_env(sanitizer QUICK)
        file(GLOB qml_files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${quick_dir}/tst_*.qml")
        list(SORT qml_files)
        list(LENGTH qml_files count)
        if(count EQUAL 0)
            message(FATAL_ERROR "${target}: no tst_*.qml in ${quick_dir}")
        endif()
        set(runs "")
        if(count EQUAL 1)
            list(APPEND runs "${name}=${quick_dir}=")
        else()
            foreach(file IN LISTS qml_files)
                get_filename_component(stem "${file}" NAME_WE)
                string(REGEX REPLACE "^tst_" "" stem "${stem}")
                if(files AND NOT stem IN_LIST files)
                    continue()
                endif()
                list(APPEND runs "${name}_${stem}=${file}=${stem}")
            endforeach()
        endif()
    else()
        prismlane_sanitizer_env(sanitizer)
        set(runs "${name}==")
    endif()
    list(APPEND env ${sanitizer})
    # Each run: <test name>=<-input, if any>=<file for its COST, if split>.
    foreach(run IN LISTS runs)
        string(REPLACE "=" ";" run "${run}")
        list(GET run 0 test)
        list(GET run 1 input)
        list(GET run 2 file)
        set(cost "")
        foreach(item IN LISTS costs)
            if(item MATCHES "^([a-z0-9_]+)=([0-9.]+)$")
                if(CMAKE_MATCH_1 STREQUAL file)
                    set(cost ${CMAKE_MATCH_2})
                endif()
            elseif(item MATCHES "^[0-9.]+$")
                set(cost ${item})
            else()
                message(FATAL_ERROR "${name}: COST ${item} is neither <seconds> nor <file>=<seconds>")
            endif()
        endforeach()
        set(command sh ${PRISMLANE_TESTENV} "${CMAKE_CURRENT_BINARY_DIR}/${test}.env"
            $<TARGET_FILE:${target}>)
        if(input)
            list(APPEND command -input "${input}")
        endif()
        list(APPEND command ${args})
        if(kind STREQUAL "xvfb")
            set(command sh ${PRISMLANE_XVFBRUN} ${display} ${command})
        endif()
        add_test(NAME ${test} COMMAND ${command})
        set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
        if(labels)
            set_tests_properties(${test} PROPERTIES LABELS "${labels}")
        endif()
        if(cost)
            set_tests_properties(${test} PROPERTIES COST ${cost})
        endif()
        set_property(TARGET ${target} APPEND PROPERTY PRISMLANE_TESTS ${test})
    endforeach()
endfunction()
