# Where the services install what systemd and the administrator look for. With the prefix /usr
# (the packages' prefix) they are Debian's own places, /lib/systemd/system and /etc/orbeck; with
# any other prefix they stay under it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(ORBECK_INSTALL_UNITDIR /lib/systemd/system)
else()
    set(ORBECK_INSTALL_UNITDIR ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
# User units, such as the wake timer: systemd looks in /usr/lib/systemd/user.
set(ORBECK_INSTALL_USERUNITDIR ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
set(ORBECK_INSTALL_CONFDIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/orbeck)
