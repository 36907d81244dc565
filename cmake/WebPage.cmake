# The relay's web page, made at configure time from res/web and the one string table: the page's
# texts come from res/strings.tsv, its Chinese and its English column, for the ids that
# res/web/strings.txt lists. Every file is then compiled into the relay as bytes with
# an ETag of its content, so that the program serves the page without reading anything.

# Rows "ID<tab>…<tab>text" of a table as variables prefix_ID; ';' survives as itself.
function(_orbeck_read_rows file regex prefix out_ids)
    file(READ ${file} content ENCODING UTF-8)
    string(REPLACE ";" "@SEMICOLON@" content "${content}")
    string(REPLACE "\n" ";" rows "${content}")
    set(ids "")
    foreach(row IN LISTS rows)
        if(row MATCHES "${regex}")
            string(REPLACE "@SEMICOLON@" ";" text "${CMAKE_MATCH_2}")
            set(${prefix}_${CMAKE_MATCH_1} "${text}" PARENT_SCOPE)
            list(APPEND ids ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(${out_ids} ${ids} PARENT_SCOPE)
endfunction()

function(_orbeck_js_string text out)
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(orbeck_generate_web_page table web_dir output_dir)
    set(sources index.html.in manifest.webmanifest.in strings.txt app.js style.css icon.svg)
    foreach(source IN LISTS sources)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web_dir}/${source})
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})

    _orbeck_read_rows(${table} "^([A-Z][A-Z0-9_]*)\t[0-9]+\t([^\t]*)\t" zh all_ids)
    _orbeck_read_rows(${table} "^([A-Z][A-Z0-9_]*)\t[0-9]+\t[^\t]*\t(.*)$" en all_ids)
    _orbeck_read_rows(${web_dir}/strings.txt "^([A-Z][A-Z0-9_]*)()$" unused page_ids)

    set(zh_js "")
    set(en_js "")
    foreach(id IN LISTS page_ids)
        if(NOT DEFINED zh_${id})
            message(FATAL_ERROR "res/web/strings.txt: ${id} is not in ${table}")
        endif()
        _orbeck_js_string("${zh_${id}}" zh_text)
        _orbeck_js_string("${en_${id}}" en_text)
        string(APPEND zh_js "    ${id}: ${zh_text},\n")
        string(APPEND en_js "    ${id}: ${en_text},\n")
        # The Chinese text for the HTML as it is served, before any script runs.
        set(html_text "${zh_${id}}")
        string(REPLACE "&" "&amp;" html_text "${html_text}")
        string(REPLACE "<" "&lt;" html_text "${html_text}")
        string(REPLACE ">" "&gt;" html_text "${html_text}")
        string(REPLACE "\"" "&quot;" html_text "${html_text}")
        set(${id} "${html_text}")
    endforeach()
    set(PAGE_TITLE_JSON "${zh_PAGE_TITLE}")

    set(out ${output_dir}/web)
    file(MAKE_DIRECTORY ${out})
    file(WRITE ${output_dir}/strings.js.new
        "// Made by the build from res/strings.tsv and res/web/strings.txt.\n"
        "const PAGE_TEXTS = {\n  zh: {\n${zh_js}  },\n  en: {\n${en_js}  },\n};\n")
    file(COPY_FILE ${output_dir}/strings.js.new ${out}/strings.js ONLY_IF_DIFFERENT)
    configure_file(${web_dir}/index.html.in ${out}/index.html @ONLY)
    configure_file(${web_dir}/manifest.webmanifest.in ${out}/manifest.webmanifest @ONLY)
    foreach(copied IN ITEMS app.js style.css icon.svg)
        configure_file(${web_dir}/${copied} ${out}/${copied} COPYONLY)
    endforeach()

    # path, file, content type (text types are UTF-8)
    set(files
        "/|index.html|text/html"
        "/index.html|index.html|text/html"
        "/strings.js|strings.js|text/javascript"
        "/app.js|app.js|text/javascript"
        "/style.css|style.css|text/css"
        "/icon.svg|icon.svg|image/svg+xml"
        "/manifest.webmanifest|manifest.webmanifest|application/manifest+json")
    set(arrays "")
    set(entries "")
    set(total 0)
    set(index 0)
    foreach(entry IN LISTS files)
        string(REPLACE "|" ";" parts "${entry}")
        list(GET parts 0 path)
        list(GET parts 1 name)
        list(GET parts 2 type)
        if(type MATCHES "^text/")
            string(APPEND type "; charset=utf-8")
        endif()
        file(READ ${out}/${name} hex HEX)
        file(SHA256 ${out}/${name} digest)
        string(SUBSTRING ${digest} 0 20 etag)
        file(SIZE ${out}/${name} size)
        if(NOT path STREQUAL "/")
            math(EXPR total "${total} + ${size}")
        endif()
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}};\n")
        string(APPEND entries
            "    {\"${path}\", \"${type}\", kFile${index}, sizeof kFile${index}, \"\\\"${etag}\\\"\"},\n")
        math(EXPR index "${index} + 1")
    endforeach()
    file(WRITE ${output_dir}/webpagefiles.cpp.new
        "// Made by the build from res/web: change the files there, not here.\n"
        "#include \"orbeck-relay/webpagefiles.h\"\n\nnamespace {\n${arrays}} // namespace\n\n"
        "const WebPageFile kWebPageFiles[] = {\n${entries}};\n"
        "const size_t kWebPageFileCount = sizeof kWebPageFiles / sizeof kWebPageFiles[0];\n"
        "const size_t kWebPageBytes = ${total};\n")
    file(COPY_FILE ${output_dir}/webpagefiles.cpp.new ${output_dir}/webpagefiles.cpp
        ONLY_IF_DIFFERENT)
endfunction()
