# app_library(<name> <folder> [QT ...] [DEPS ...])
# One static library per layer; its sources are every .cpp/.h in the folder
# (not recursive), so adding a file needs no CMake edit.
function(app_library name folder)
    cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp
        ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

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
    set(env "APP_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "APP_BIN_DIR=${APP_BIN_DIR}" ${A_ENV})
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
