# The Debian package (bash scripts/package.sh): everything `cmake --install` puts under the
# prefix, plus the copyright file and the changelog that Debian expects in usr/share/doc.
include(GNUInstallDirs)

set(QV_PACKAGE_NAME quorvane)
set(QV_PACKAGE_MAINTAINER "The Quorvane developers <maintainers@quorvane.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

find_program(QV_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog
                           ${CMAKE_BINARY_DIR}/packaging/changelog
                   COMMAND ${QV_GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/packaging/changelog
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
                   COMMENT "Compressing the changelog")
add_custom_target(quorvane_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QV_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT ${QV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the files that hold your own ID numbers")
# Lines of at most 79 characters once the control file indents them.
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane searches your files for your own card, social security, bank
account and national ID numbers, given by their last four characters, and
lets you open, shred or ignore each file that holds one. It reads plain
text, HTML, XML, RTF, mail, Word, OpenDocument and Excel files and the
members of ZIP, 7z, RAR and tar archives, and never stores a whole ID number.

The package holds the desktop program quorvane and the command-line program
quorvane-cli, for scripts and machines without a display.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the shared libraries the programs link (dpkg-shlibdeps); the
# Qt platform plugins are loaded at run time, so the desktop program names them itself; so is
# the data text recognition loads (English, and the orientation of pages).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, tesseract-ocr-eng, tesseract-ocr-osd")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
