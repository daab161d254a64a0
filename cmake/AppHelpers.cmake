# app_library(<name> SOURCES ... DEPS ...)
# One static library per layer; sources are named relative to src/.
function(app_library name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    list(TRANSFORM A_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/)
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# Test programs, and the programs they start, stay off the D-Bus session bus.
# Without this, Qt's accessibility bridge (under X, reached from as little as
# QLabel::setText) and the web engine look for a session bus, and libdbus may
# try to start one: a test then hangs now and then inside
# QDBusConnection::sessionBus(). Qt 5.15 offers no switch for its bridge; an
# address that cannot be connected to (a path below a file) makes every such
# look-up fail at once, whatever the machine runs.
set(APP_TEST_NO_SESSION_BUS "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus")

# app_add_test(<name> SOURCES ... [LIBS ...] [DEPENDS ...] [XVFB] [SANITIZE] [LABELS ...])
# A QtTest program registered with CTest. Widgets render offscreen unless XVFB
# asks for a real X server. In a sanitizer build only SANITIZE tests are added.
# DEPENDS names targets built before the test (resources, helper programs).
function(app_add_test name)
    cmake_parse_arguments(A "XVFB;SANITIZE" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;DEPENDS" ${ARGN})
    if(APP_SANITIZE AND NOT A_SANITIZE)
        return()
    endif()
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${A_LIBS})
    if(A_DEPENDS)
        add_dependencies(${name} ${A_DEPENDS})
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    if(A_XVFB)
        add_test(NAME ${name} COMMAND xvfb-run -a $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set(env "APP_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "APP_BIN_DIR=${APP_BIN_DIR}" "${APP_TEST_NO_SESSION_BUS}" ${A_ENV})
    if(NOT A_XVFB)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    if(APP_SANITIZE)
        list(APPEND env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
             "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
    endif()
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()
