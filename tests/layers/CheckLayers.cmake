# cmake -DSRC_DIR=<src> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.16)
# Fails when a file in a layer's folder includes a project header from a folder
# that is not below it. Headers without a folder (third-party ones) are not
# looked at; app/ is the top and may include anything.

# <folder>|<folders it may include from>
set(layers
    "platform|platform"
    "framework|framework platform"
    "export|export platform"
    "Models|Models framework platform"
    "Controllers|Controllers Models export framework platform"
    "Views/CustomComponents|Views/CustomComponents framework platform"
    "Views|Views Views/CustomComponents Controllers Models export framework platform singleapp"
    "singleapp|singleapp")

set(faults "")
foreach(layer IN LISTS layers)
    string(REPLACE "|" ";" parts "${layer}")
    list(GET parts 0 folder)
    list(GET parts 1 allowed)
    string(REPLACE " " ";" allowed "${allowed}")
    file(GLOB files ${SRC_DIR}/${folder}/*.cpp ${SRC_DIR}/${folder}/*.h)
    if(NOT files)
        list(APPEND faults "${folder}: no sources found")
    endif()
    foreach(file IN LISTS files)
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[^\"]*\"([^\"]*)/[^/\"]*\".*$" "\\1" dir "${line}")
            if(NOT dir IN_LIST allowed)
                file(RELATIVE_PATH rel ${SRC_DIR} ${file})
                list(APPEND faults "${rel}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    string(REPLACE ";" "\n  " text "${faults}")
    message(FATAL_ERROR "includes that point up a layer:\n  ${text}")
endif()
message(STATUS "every layer includes only itself and the layers below")
