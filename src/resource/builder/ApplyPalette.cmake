# cmake -DPALETTE=<palette.txt> -DSRC=<sheet.qss> -DDST=<out.qss> -P ApplyPalette.cmake
# Writes the sheet with every @name@ replaced by the palette's colour of that
# name. A name the palette lacks stops the build rather than leaving a sheet
# Qt would quietly half-apply.
cmake_minimum_required(VERSION 3.16)

foreach(var PALETTE SRC DST)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "ApplyPalette: ${var} is not set")
    endif()
endforeach()

file(STRINGS "${PALETTE}" lines ENCODING UTF-8)
set(names "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
        continue()
    endif()
    if(NOT line MATCHES "^[ \t]*([A-Za-z][A-Za-z0-9]*)[ \t]+(.*[^ \t])[ \t]*$")
        message(FATAL_ERROR "${PALETTE}: cannot read \"${line}\"")
    endif()
    if(CMAKE_MATCH_1 IN_LIST names)
        message(FATAL_ERROR "${PALETTE}: ${CMAKE_MATCH_1} is named twice")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    set(colour_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()

file(READ "${SRC}" sheet)
foreach(name IN LISTS names)
    string(REPLACE "@${name}@" "${colour_${name}}" sheet "${sheet}")
endforeach()
if(sheet MATCHES "@([A-Za-z][A-Za-z0-9]*)@")
    message(FATAL_ERROR "${SRC}: @${CMAKE_MATCH_1}@ is no colour of ${PALETTE}")
endif()
file(WRITE "${DST}" "${sheet}")
