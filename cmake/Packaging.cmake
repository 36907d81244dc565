# Debian binary packages, one per install component, made by CPack's DEB generator:
#   desktop -> ambrel        orbeck, orbeck-cli and their data (always)
#   relay   -> orbeck-relay  the power-on service (when the build has the target orbeck-relay)
#   box     -> orbeck-box    the power-on box agent (when the build has the target orbeck-box)
# A program joins its package by installing with COMPONENT relay or COMPONENT box; units go to
# ORBECK_INSTALL_UNITDIR and configuration to ORBECK_INSTALL_CONFDIR (cmake/ServiceInstallDirs.cmake).
# Configure with CMAKE_INSTALL_PREFIX=/usr (make package does): paths built into configured files
# then match where the package puts them.

string(TOLOWER ${PROJECT_NAME} ambrel_package)
set(ambrel_maintainer "Tarnoc <packages@ambrel.example>")

# The release named in the changelog and the AppStream data must be this version: a version bump
# without a release note fails here instead of shipping an old one.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "\\(${PROJECT_VERSION}\\)")
    message(FATAL_ERROR "packaging/changelog starts with no entry for ${PROJECT_VERSION}")
endif()
file(READ ${PROJECT_SOURCE_DIR}/res/example.ambrel.orbeck.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"${PROJECT_VERSION}\" date=\"${ORBECK_RELEASE_DATE}\"")
    message(FATAL_ERROR "res/example.ambrel.orbeck.metainfo.xml has no release "
        "${PROJECT_VERSION} of ${ORBECK_RELEASE_DATE}")
endif()

# component -> package name, and the service unit the package's maintainer scripts look after.
set(package_components desktop)
set(package_name_desktop ${ambrel_package})
if(TARGET orbeck-relay)
    list(APPEND package_components relay)
    set(package_name_relay orbeck-relay)
    set(package_unit_relay orbeck-relay.service)
endif()
if(TARGET orbeck-box)
    list(APPEND package_components box)
    set(package_name_box orbeck-box)
    set(package_unit_box orbeck-box.service)
endif()

# Every package carries its copyright and changelog (Debian policy 12.5 and 12.7), and a service's
# package the scripts that let systemd know of its unit.
set(package_dir ${PROJECT_BINARY_DIR}/packaging)
foreach(component IN LISTS package_components)
    set(DEB_PACKAGE ${package_name_${component}})
    set(doc_dir ${package_dir}/${DEB_PACKAGE})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${doc_dir}/changelog @ONLY)
    execute_process(COMMAND ${GZIP_EXECUTABLE} -9 -n -f -k ${doc_dir}/changelog
        COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${DEB_PACKAGE} COMPONENT ${component})

    string(TOUPPER ${component} COMPONENT)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${DEB_PACKAGE})
    if(package_unit_${component})
        # cmake/DebConffiles.cmake writes the conffiles once CPack has staged the component.
        list(APPEND CPACK_ORBECK_CONFFILE_COMPONENTS ${component})
        set(CPACK_ORBECK_CONTROL_DIR_${component} ${doc_dir}/control)
        set(UNIT ${package_unit_${component}})
        set(scripts ${doc_dir}/control/conffiles)
        foreach(script IN ITEMS postinst prerm postrm)
            configure_file(${PROJECT_SOURCE_DIR}/packaging/service-${script}.in
                ${doc_dir}/control/${script} @ONLY
                FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                    WORLD_READ WORLD_EXECUTE)
            list(APPEND scripts ${doc_dir}/control/${script})
        endforeach()
        set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_CONTROL_EXTRA "${scripts}")
    endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ambrel_package})
set(CPACK_PACKAGE_VENDOR Tarnoc)
set(CPACK_PACKAGE_CONTACT ${ambrel_maintainer})
set(CPACK_PACKAGE_HOMEPAGE_URL https://ambrel.example/)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebConffiles.cmake)
set(CPACK_COMPONENTS_ALL ${package_components})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ambrel_maintainer})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${ambrel_package})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# The desktop program and orbeck-cli. libcurl is opened at run time (dlopen), where
# dpkg-shlibdeps cannot see it; Qt's own buttons and dialogs speak Chinese only with Qt's
# translations; every text needs a CJK font.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "libcurl4, qt6-translations-l10n")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
"power computers on over the network (Wake-on-LAN, power-on boxes)
Ambrel keeps a list of computers: a name, the MAC address of the network
adapter and, for a computer behind a power-on box, the box's serial number.
The desktop program orbeck powers the chosen computer on, by a Wake-on-LAN
magic packet on the local network or through the remote power-on service
and its box.

The command orbeck-cli keeps the same list and powers computers on from
scripts, cron jobs and ssh sessions. The programs' texts are in Simplified
Chinese.")

# The services: systemd units, example configuration in /etc/orbeck; the relay's broker is
# Mosquitto, on this machine or another. Their maintainer scripts use deb-systemd-helper and
# deb-systemd-invoke of the essential package init-system-helpers. Both programs link libsystemd
# (sd_notify, for their Type=notify units): dpkg-shlibdeps adds libsystemd0 to their dependencies.
set(CPACK_DEBIAN_RELAY_PACKAGE_RECOMMENDS "mosquitto")
set(CPACK_DEBIAN_RELAY_DESCRIPTION
"power-on service for computers behind Ambrel power-on boxes
orbeck-relay takes the power-on orders of Ambrel's programs for computers
behind power-on boxes and passes them to the boxes through an MQTT broker.

The package holds the program, its systemd unit and an example
configuration in /etc/orbeck. The unit is neither enabled nor started.")
set(CPACK_DEBIAN_BOX_DESCRIPTION
"power-on box agent for Ambrel
orbeck-box runs on a power-on box: it takes power-on orders from the MQTT
broker of the Ambrel power-on service and wakes the computers of its network
by Wake-on-LAN.

The package holds the program, its systemd unit and an example
configuration in /etc/orbeck. The unit is neither enabled nor started.")

# Each package's summary is the first line of its own description; CPack would put the
# project's description before each of them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")

include(CPack)
