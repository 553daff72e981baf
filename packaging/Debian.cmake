# The Debian package, built by `cpack` in a build configured with KELVARANTHOS_PACKAGE=ON
# (scripts/package does it): the installed game plus the copyright file and the changelog
# Debian asks for, in a hardened, stripped Release build.

option(KELVARANTHOS_PACKAGE "Configure the build for the Debian package" OFF)
if(NOT KELVARANTHOS_PACKAGE)
  return()
endif()

# Debian keeps the programs of games in /usr/games.
set(CMAKE_INSTALL_BINDIR games)
include(GNUInstallDirs)
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
add_link_options(-Wl,-z,relro,-z,now)

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(KEL_PACKAGE_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(KEL_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/changelog)
file(STRINGS ${KEL_CHANGELOG} newest LIMIT_COUNT 1)
string(REGEX REPLACE "^kelvaranthos \\(([^)]*)\\) .*" "\\1" newest "${newest}")
if(NOT newest STREQUAL KEL_PACKAGE_VERSION)
  message(FATAL_ERROR "The newest entry of ${KEL_CHANGELOG} is not for ${KEL_PACKAGE_VERSION}: "
                      "add one for this version.")
endif()

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kelvaranthos)
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9nc ${KEL_CHANGELOG} > ${changelog_gz}
  DEPENDS ${KEL_CHANGELOG}
  COMMENT "Compressing the changelog")
add_custom_target(kel_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog_gz} DESTINATION ${doc_dir})

# Directories as Debian wants them, whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvaranthos)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "Kelvaranthos maintainers <maintainers@kelvaranthos.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game of interstellar trading for 2 to 4 players")
set(CPACK_PACKAGE_DESCRIPTION "\
Two to four players share one keyboard and trade in the shares of five
shipping companies across a galaxy of stars. Each turn a player places an
outpost, founds or extends the lane of a company, or merges two companies,
and then buys shares in the companies he expects to grow. After 48 moves the
final standings show who is richest.

The game plays in a window drawn with its own green-on-black font, or in a
terminal of 80 columns and 25 rows, with the same screens on both. Friends
play in a room of a server on the network; the package holds the keeper
that such a server runs beside nats-server.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
