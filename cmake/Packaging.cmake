# The Debian package (cpack -G DEB in a build folder configured with the prefix /usr;
# scripts/package does it). Dependencies come from dpkg-shlibdeps (Qt's X11 platform
# plugin comes with its GUI library); Qt's own Russian texts are loaded at run time.
set(CPACK_PACKAGE_NAME kinlore)
set(CPACK_PACKAGE_VENDOR "The Kinlore developers")
set(CPACK_PACKAGE_CONTACT "The Kinlore developers <kinlore@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "family genealogy kept as a card index of plain folders")
set(CPACK_PACKAGE_DESCRIPTION
  "Kinlore keeps a family's genealogy as a card index. Every person is a card,\n\
and every card is an ordinary folder holding the names, dates, a comment, a\n\
photo, a biography, attached documents and the links to the relatives, so\n\
single cards can be copied, archived and sent with ordinary file tools.\n\
It builds ancestor and descendant trees and keeps the links between\n\
relatives consistent on both sides. The interface is in Russian.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kinlore/kinlore")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
