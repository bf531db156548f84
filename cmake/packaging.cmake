# The Debian package: `cpack` in a build folder configured with CMAKE_INSTALL_PREFIX=/usr
# (scripts/package) writes quire_<version>_amd64.deb. Its dependencies come from
# dpkg-shlibdeps over the installed programs. It has no maintainer scripts: nothing is
# registered at install, each user runs `quire addin register`; and the private libraries
# need no ldconfig, which CPack would call for libraries directly below /usr/lib (GNUInstallDirs
# puts them below /usr/lib/<multiarch>/ for that prefix).
set(QUIRE_PACKAGE_MAINTAINER "The Quire developers" CACHE STRING
  "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quire)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "wizard page navigator add-in for Visual Basic 6, with its design host")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Quire is a design-time add-in for the Visual Basic 6 IDE that edits the page
control array of multi-page wizards. This package holds its design host, which
stands in for the IDE: the command quire, which opens real .vbp and .frm files,
loads the add-in, presses its buttons and saves the forms losslessly, and the
Qt desktop studio quire-studio.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUIRE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The platform library is private to the package (lib/quire, found through the RPATH).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS .${CMAKE_INSTALL_PREFIX}/${QUIRE_INSTALL_MODULEDIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
