# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once the components are staged: every file a service
# package puts under /etc is one of its conffiles, which dpkg keeps when the administrator has
# changed it and removes only on purge.
foreach(component IN LISTS CPACK_ORBECK_CONFFILE_COMPONENTS)
    set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component})
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${staged} ${staged}/etc/*)
    list(SORT files)
    set(text "")
    foreach(file IN LISTS files)
        string(APPEND text "/${file}\n")
    endforeach()
    file(WRITE ${CPACK_ORBECK_CONTROL_DIR_${component}}/conffiles "${text}")
endforeach()
