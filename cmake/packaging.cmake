# The Debian package (scripts/package): the programs and the desktop files of the install rules, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbel)
set(CPACK_PACKAGE_VENDOR "Quorbel")
set(CPACK_PACKAGE_CONTACT "Quorbel developers <quorbel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download bullet comments of video pages and convert them into SSA subtitles")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Quorbel downloads the bullet comments of a video page (and, if asked, the video) and converts the\n"
       "comments into an SSA subtitle file, so that the video plays offline with the comments flying across\n"
       "the picture. It comes with a window (quorbel) and two command-line programs (quorbel-convert,\n"
       "quorbel-get).")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg runs the re-encoding script of the video download and of the join; the rest makes the window readable,
# speak Chinese in Qt's own dialogs and open videos.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-translations-l10n, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
