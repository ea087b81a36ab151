# The Debian package (`make deb`, or cpack in a build folder): what Install.cmake puts in
# place, under /usr, with the dependencies computed from the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KORVAN developers")
set(CPACK_PACKAGE_CONTACT "KORVAN developers <korvan@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "put your own picture into a KVT pilot's character file")
# The extended description, below the summary line; CPack indents it as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
KORVAN puts a picture of your own into a pilot's character file of the game
KVT. You pick a picture in a file browser, place the portrait frame over the
part you want, let the program convert its colours to the game's palette,
type the pilot's name, and KORVAN backs up the character file and writes the
new portrait into it.

It is a full-screen PC program running on an emulated PC of its own, shown
in a window (SDL2) or in a text terminal. Photos (PNG, JPEG, HEIC, WebP,
TIFF) are decoded with libvips and show as GIF files in the game's colours.]])
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
