# The first entry of NEWS names the release: QUORBEL_VERSION and QUORBEL_RELEASE_DATE (YYYY-MM-DD).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../NEWS quorbel_news_lines REGEX "^[0-9][0-9A-Za-z.+~]* \\([0-9-]+\\)$")
list(GET quorbel_news_lines 0 quorbel_first_release)
string(REGEX REPLACE "^([^ ]+) \\(([0-9-]+)\\)$" "\\1" QUORBEL_VERSION "${quorbel_first_release}")
string(REGEX REPLACE "^([^ ]+) \\(([0-9-]+)\\)$" "\\2" QUORBEL_RELEASE_DATE "${quorbel_first_release}")
set_property(DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/.. APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/../NEWS)
