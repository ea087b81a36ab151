# What `cmake --install` puts in place: the programs in bin/, the picture decoder module in
# lib/korvan/ (the programs look for it there, relative to their own folder, so an installed
# tree can be moved), the manual page, the shell completions, the desktop entry with its icons,
# the AppStream metainfo, and the copyright and changelog.
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(KORVAN_APP_ID org.korvan.korvan)

# The changelog's newest entry gives the release; it must be the project's version.
file(STRINGS ${packaging}/changelog changelog_top LIMIT_COUNT 1)
string(REGEX MATCH "^korvan \\(([^)]+)\\)" _ "${changelog_top}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog starts with version '${CMAKE_MATCH_1}', the project "
    "is ${PROJECT_VERSION}: add an entry for it")
endif()
file(STRINGS ${packaging}/changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) " _ "${changelog_trailer}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
if(month LESS 0)
  message(FATAL_ERROR "packaging/changelog: no date in '${changelog_trailer}'")
endif()
math(EXPR month "${month} + 1")
string(LENGTH "${CMAKE_MATCH_1}" day_digits)
set(day "${CMAKE_MATCH_1}")
if(day_digits EQUAL 1)
  set(day "0${day}")
endif()
if(month LESS 10)
  set(month "0${month}")
endif()
set(KORVAN_RELEASE_DATE "${CMAKE_MATCH_3}-${month}-${day}")

set(generated ${CMAKE_BINARY_DIR}/packaging)
configure_file(${packaging}/${KORVAN_APP_ID}.metainfo.xml.in
  ${generated}/${KORVAN_APP_ID}.metainfo.xml @ONLY)

# Debian wants the changelog compressed, without a time stamp so the package is reproducible.
add_custom_command(OUTPUT ${generated}/changelog.gz
  COMMAND gzip -9nc ${packaging}/changelog > ${generated}/changelog.gz
  DEPENDS ${packaging}/changelog VERBATIM)
# The manual page and the completions, from the program's own tables.
set(docs $<TARGET_FILE:korvan-docs>)
add_custom_command(OUTPUT ${generated}/korvan.1.gz
  COMMAND ${docs} man ${PROJECT_VERSION} ${KORVAN_RELEASE_DATE} > ${generated}/korvan.1
  COMMAND gzip -9nf ${generated}/korvan.1
  DEPENDS korvan-docs VERBATIM)
add_custom_command(OUTPUT ${generated}/korvan.bash ${generated}/_korvan
  COMMAND ${docs} bash > ${generated}/korvan.bash
  COMMAND ${docs} zsh > ${generated}/_korvan
  DEPENDS korvan-docs VERBATIM)
add_custom_target(korvan_packaging ALL DEPENDS ${generated}/changelog.gz ${generated}/korvan.1.gz
  ${generated}/korvan.bash ${generated}/_korvan)
# The front ends' own names lead to the same page and completion.
file(MAKE_DIRECTORY ${generated}/completions)
foreach(front korvan-window korvan-terminal)
  file(CREATE_LINK korvan.1.gz ${generated}/${front}.1.gz SYMBOLIC)
  file(CREATE_LINK korvan ${generated}/completions/${front} SYMBOLIC)
endforeach()

set(programs korvan)
if(KORVAN_WINDOW)
  list(APPEND programs korvan-window)
endif()
if(KORVAN_TERMINAL)
  list(APPEND programs korvan-terminal)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION bin)
# The decoder module, and the helper that opens it for each picture where the build has one;
# the programs look for both in lib/korvan.
set(decoder korvan_vips)
install(TARGETS korvan_vips LIBRARY DESTINATION lib/korvan)
if(TARGET korvan-decode)
  list(APPEND decoder korvan-decode)
  install(TARGETS korvan-decode RUNTIME DESTINATION lib/korvan)
endif()
# Everything installed, and nothing else: what `make run` and `make install` build.
add_custom_target(korvan_program DEPENDS ${programs} ${decoder} korvan_packaging)

install(FILES ${packaging}/${KORVAN_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${generated}/${KORVAN_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${packaging}/icons/korvan.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${packaging}/icons/korvan-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME korvan.png)
endforeach()
install(FILES ${packaging}/copyright ${generated}/changelog.gz DESTINATION share/doc/korvan)
install(FILES ${generated}/korvan.1.gz ${generated}/korvan-window.1.gz
  ${generated}/korvan-terminal.1.gz DESTINATION share/man/man1)
install(FILES ${generated}/korvan.bash DESTINATION share/bash-completion/completions
  RENAME korvan)
install(FILES ${generated}/completions/korvan-window ${generated}/completions/korvan-terminal
  DESTINATION share/bash-completion/completions)
# zsh looks in vendor-completions for the system's packages, in site-functions under
# /usr/local (and a prefix of one's own, to be added to fpath).
install(CODE "
  set(zsh site-functions)
  if(CMAKE_INSTALL_PREFIX MATCHES \"(^|/)usr$\")
    set(zsh vendor-completions)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/zsh/\${zsh}\" TYPE FILE
    FILES \"${generated}/_korvan\")")
