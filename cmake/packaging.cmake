# The Debian package, from the install rules: `cpack -G DEB` in a tree configured with
# CMAKE_INSTALL_PREFIX=/usr gives tarnwick_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the tarnwick developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert AutoLISP sources into syntax-coloured HTML pages")
set(CPACK_PACKAGE_DESCRIPTION
    "tarnwick writes one HTML page per AutoLISP source file (*.lsp), with strings,
comments, numbers, operator characters and the known AutoLISP and Visual LISP
function names each in a colour of their own. It converts files and whole
folder trees in parallel, for shells, builds and scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(TARNWICK_PACKAGE_MAINTAINER "tarnwick developers <tarnwick-devel@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARNWICK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What a Debian package holds beyond the install rules (a compressed man page, the
# changelog and the copyright file) is added to CPack's staging folder only, so that
# `cmake --install` keeps its plain layout.
string(TIMESTAMP TARNWICK_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake.in ${CMAKE_BINARY_DIR}/debian_files.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/debian_files.cmake)

include(CPack)
