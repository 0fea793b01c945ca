# The Debian package (cpack -G DEB in a build tree configured with
# -DCMAKE_INSTALL_PREFIX=/usr; scripts/package does both). Dependencies on
# libraries come from the binaries (dpkg-shlibdeps); the rest are what the
# program finds at run time by name.
include(GNUInstallDirs)

set(QUILLMERE_PACKAGE_MAINTAINER "The Quillmere developers <maintainers@users.noreply.c-seed-a5590661.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Quillmere developers")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the sound on the output device you prefer")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmere keeps the desktop's default sound output on the first connected,
enabled device of a list you rank. Plug in headphones, a USB headset, a
display or a Bluetooth speaker and it switches to it; unplug it and sound
falls back to the next device on the list. It can also play chosen
applications on chosen outputs while everything else plays on the default.

It lives in the system tray, tells through the desktop's notifications when
the output changed by itself, and can be driven from keyboard shortcuts and
status bars. It works with PulseAudio and with PipeWire (pipewire-pulse).")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLMERE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The two faces the panel draws with, loaded from their files by name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-material-design-icons-iconfont, fonts-dancingscript")
# Qt's platform plugin for Wayland sessions, without which Qt runs through
# XWayland; and a sound server that speaks PulseAudio's protocol (not a
# dependency: the server may be another machine's, named by PULSE_SERVER).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, pipewire-pulse | pulseaudio")
# The sound settings programs the panel's button starts, whichever is installed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "gnome-control-center | systemsettings | kde-cli-tools | cinnamon | budgie-control-center | mate-media | pavucontrol-qt | pavucontrol")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The Debian files of the package (changelog, copyright), and stripped binaries
# whose debug symbols go to quillmere-dbgsym.
set(QUILLMERE_DEBIAN_SOURCE "${PROJECT_SOURCE_DIR}/packaging/debian")
configure_file("${PROJECT_SOURCE_DIR}/cmake/DebianLayout.cmake.in" "${PROJECT_BINARY_DIR}/DebianLayout.cmake" @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_BINARY_DIR}/DebianLayout.cmake")

include(CPack)
