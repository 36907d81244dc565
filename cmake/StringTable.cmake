# The string table res/strings.tsv is the one list of texts. From it the build makes the StringId
# enumeration with the list of every id, so an id cannot exist without its row, and a header that
# holds the table's text, so that no program reads a file or a resource for its texts.
function(orbeck_generate_string_table table output_dir)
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
    file(CONFIGURE OUTPUT ${output_dir}/stringid.h CONTENT [=[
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

    file(READ ${table} table_text)
    if(table_text MATCHES "\\)orbeck-tsv\"")
        message(FATAL_ERROR "${table} holds the end of the raw string that embeds it")
    endif()
    file(CONFIGURE OUTPUT ${output_dir}/stringtabletext.h CONTENT [=[
// Made by the build from res/strings.tsv: add a text there, not here.
#pragma once

inline constexpr char kStringTableText[] = R"orbeck-tsv(@table_text@)orbeck-tsv";
]=] @ONLY)
endfunction()
