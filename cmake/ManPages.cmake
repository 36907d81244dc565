# orbeck_add_man_page(SOURCE COMPONENT): a manual page written in Markdown (NAME.SECTION.md, with
# title and section in its metadata block) becomes NAME.SECTION.gz in man/manSECTION, compressed
# as Debian keeps manual pages.
find_program(PANDOC_EXECUTABLE pandoc REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

function(orbeck_add_man_page source component)
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(page ${source} NAME_WLE)         # orbeck-cli.1
    string(REGEX MATCH "[^.]+$" section ${page})            # 1
    set(out_dir ${PROJECT_BINARY_DIR}/man)
    set(roff ${out_dir}/${page})
    add_custom_command(OUTPUT ${roff}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND ${PANDOC_EXECUTABLE} --standalone --to=man
            "--metadata=footer:${PROJECT_NAME} ${PROJECT_VERSION}"
            --metadata=date:${ORBECK_RELEASE_DATE}
            --output=${roff} ${source}
        # -n: no name or time stamp in the archive, so that a rebuild gives the same bytes.
        COMMAND ${GZIP_EXECUTABLE} -9 -n -f -k ${roff}
        DEPENDS ${source}
        VERBATIM)
    add_custom_target(man_${page} ALL DEPENDS ${roff}.gz)
    install(FILES ${roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
        COMPONENT ${component})
endfunction()
