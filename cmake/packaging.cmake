# The Debian package, built by `cpack -G DEB` in a Release build (scripts/package-deb.sh).
set(PLAUDEX_MAINTAINER "plaudex developers <plaudex@users.noreply.github.com>"
    CACHE STRING "Maintainer of the packages, as \"Name <address>\"")

set(CPACK_PACKAGE_NAME plaudex)
set(CPACK_PACKAGE_VENDOR "plaudex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PLAUDEX_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PLAUDEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Japanese text needs a Japanese font; Wayland sessions need Qt's plugin; Qt's own
# dialogs speak the user's language with its translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-ipafont-gothic | fonts-noto-cjk, qt6-wayland, qt6-translations-l10n")
# CPack indents the lines after the synopsis and turns the empty line into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "reward counter in the system tray
plaudex sits in the system tray and counts actions you choose toward
rewards you choose. Register up to ten actions, each with its points per
count, a goal, a goal message and a cycle (none, hourly, daily, weekly);
a left press on the tray icon counts, a right press manages.

Everything lives in one INI file and an optional click-history log, both
Shift-JIS (CP932).")
# Every folder the package makes is 0755, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
