# The string table res/strings.tsv is the one list of texts, each in Chinese and in English. From it
# the build makes the StringId enumeration with the list of every id, so an id cannot exist without
# its row, and a header that holds the table's text, so that no program reads a file or a resource
# for its texts. A row without its English stops the build, naming the row.
function(orbeck_generate_string_table table output_dir)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    file(STRINGS ${table} rows ENCODING UTF-8 REGEX "^[A-Z][A-Z0-9_]*\t[0-9]+\t")
    set(enumerators "")
    set(ids "")
    set(incomplete "")
    foreach(row IN LISTS rows)
        if(NOT row MATCHES "^([A-Z][A-Z0-9_]*)\t([0-9]+)\t")
            continue()
        endif()
        set(id ${CMAKE_MATCH_1})
        set(number ${CMAKE_MATCH_2})
        # A row without its English would show Chinese in an English window, unnoticed.
        if(NOT row MATCHES "^[A-Z][A-Z0-9_]*\t[0-9]+\t[^\t]+\t[^\t]+$")
            string(APPEND incomplete "  ${id} (${number})\n")
        endif()
        string(APPEND enumerators "    ${id} = ${number},\n")
        string(APPEND ids "    StringId::${id},\n")
    endforeach()
    if(incomplete)
        message(FATAL_ERROR "${table}: these rows lack their English text, or hold a tab too many:\n"
            "${incomplete}"
            "Every row is: id, number, Chinese text, English text, separated by single tabs.")
    endif()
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
