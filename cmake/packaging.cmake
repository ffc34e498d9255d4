# The Debian package (scripts/package): the programs and the desktop files of the install rules, under /usr, with
# the licence, the changelog made from NEWS and the version of NEWS' first entry.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbel)
set(CPACK_PACKAGE_VENDOR "Quorbel")
set(CPACK_PACKAGE_VERSION ${QUORBEL_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUORBEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORBEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorbel.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bullet comments of video pages as SSA subtitles")
# Debian shows each line after one space: at most 79 columns here.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Quorbel downloads the bullet comments of a video page (and, if asked, the\n"
       "video) and converts the comments into an SSA subtitle file, so that the\n"
       "video plays offline with the comments flying across the picture.\n"
       ".\n"
       "It comes with a window (quorbel), two command-line programs\n"
       "(quorbel-convert, quorbel-get) and a demo site to try them on\n"
       "(quorbel-demo-site).")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg runs the re-encoding script of the video download and of the join; the rest makes the window readable,
# speak Chinese in Qt's own dialogs and open videos.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-translations-l10n, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)

# /usr/share/doc/quorbel: the machine-readable copyright and the changelog of this native package.
set(quorbel_changelog ${CMAKE_BINARY_DIR}/package/changelog)
add_custom_command(OUTPUT ${quorbel_changelog}.gz
                   COMMAND ${CMAKE_COMMAND} -DNEWS=${CMAKE_SOURCE_DIR}/NEWS -DOUTPUT=${quorbel_changelog}
                           "-DMAINTAINER=${QUORBEL_MAINTAINER}" -P ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.cmake
                   COMMAND gzip -9 -n -f ${quorbel_changelog}
                   DEPENDS ${CMAKE_SOURCE_DIR}/NEWS ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.cmake VERBATIM)
add_custom_target(quorbel_changelog ALL DEPENDS ${quorbel_changelog}.gz)
install(FILES ${CMAKE_SOURCE_DIR}/package/copyright ${quorbel_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorbel)
