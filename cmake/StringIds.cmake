# Generates the StringId enumeration and the list of every id from the string table, so that the
# table is the one list of texts: an id cannot exist without its row.
function(orbeck_generate_string_ids table output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    file(STRINGS ${table} rows ENCODING UTF-8 REGEX "^[A-Z][A-Z0-9_]*\t[0-9]+\t")
    set(enumerators "")
    set(ids "")
    foreach(row IN LISTS rows)
        if(NOT row MATCHES "^([A-Z][A-Z0-9_]*)\t([0-9]+)\t")
            continue()
        endif()
        string(APPEND enumerators "    ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2},\n")
        string(APPEND ids "    StringId::${CMAKE_MATCH_1},\n")
    endforeach()
    file(CONFIGURE OUTPUT ${output} CONTENT [=[
// Made by the build from res/strings.tsv: add a text there, not here.
#pragma once

#include <array>

/// Every text the user sees, by its id in res/strings.tsv.
enum class StringId : int
{
@enumerators@};

/// Every id of the table, in table order.
inline constexpr std::array kStringIds{
@ids@};
]=] @ONLY)
endfunction()
