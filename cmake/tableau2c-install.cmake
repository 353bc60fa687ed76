# Install rules and the package (CPack: a Debian package, on Windows a ZIP
# archive of the same tree), for a build of tableau2c on its own or when
# asked for with TABLEAU2C_INSTALL.

include(CMakePackageConfigHelpers)

file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tableau2c \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog must begin with the entry of ${PROJECT_VERSION}")
endif()
if(WIN32)
  # The man pages and the changelog as they are: Windows has no gzip to
  # read them with.
  set(doc_suffix "")
  set(man_dir "${PROJECT_SOURCE_DIR}/man")
  set(changelog_dir "${PROJECT_SOURCE_DIR}/packaging")
else()
  # Debian wants the man page and the changelog compressed with gzip -9n (no
  # name, no time stamp: the same bytes on every build).
  find_program(TABLEAU2C_GZIP gzip REQUIRED)
  set(doc_suffix .gz)
  set(doc_dir "${PROJECT_BINARY_DIR}/doc")
  set(man_dir "${doc_dir}")
  set(changelog_dir "${doc_dir}")
  add_custom_command(
    OUTPUT "${doc_dir}/tableau2c.1.gz" "${doc_dir}/tableau2c-generate.1.gz" "${doc_dir}/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${doc_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/man/tableau2c.1"
            "${PROJECT_SOURCE_DIR}/man/tableau2c-generate.1"
            "${PROJECT_SOURCE_DIR}/packaging/changelog" "${doc_dir}"
    COMMAND "${TABLEAU2C_GZIP}" -9nf "${doc_dir}/tableau2c.1" "${doc_dir}/tableau2c-generate.1"
            "${doc_dir}/changelog"
    DEPENDS man/tableau2c.1 man/tableau2c-generate.1 packaging/changelog
    COMMENT "Compressing the man pages and the changelog"
    VERBATIM)
  add_custom_target(tableau2c_doc ALL
    DEPENDS "${doc_dir}/tableau2c.1.gz" "${doc_dir}/tableau2c-generate.1.gz" "${doc_dir}/changelog.gz")
endif()

set(config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/tableau2c")
install(TARGETS tableau2c tableau2c-generate EXPORT tableau2c-targets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS tableau2c_packed_table EXPORT tableau2c-targets)
# The header where the README promises it, and where the CMake package and
# the pkg-config file take it from: a directory of its own (the versioned
# one, TABLEAU2C_VERSIONED_INCLUDE in CMakeLists.txt), where no system
# header lies beside it.  Naming the include directory of /usr would hide
# the target's own C library from a cross build.
install(FILES include/tableau2c/packed_table.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/tableau2c")
install(FILES include/tableau2c/packed_table.h
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${TABLEAU2C_VERSIONED_INCLUDE}/tableau2c")
install(FILES "${man_dir}/tableau2c.1${doc_suffix}" "${man_dir}/tableau2c-generate.1${doc_suffix}"
  DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME copyright)
install(FILES "${changelog_dir}/changelog${doc_suffix}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

install(EXPORT tableau2c-targets NAMESPACE tableau2c:: DESTINATION "${config_dir}")
# The header and programs run on the build machine fit a consumer of any
# architecture.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/tableau2c-config-version.cmake"
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES cmake/tableau2c-config.cmake cmake/tableau2c-generate.cmake cmake/tableau2c-run.cmake
  "${PROJECT_BINARY_DIR}/tableau2c-config-version.cmake"
  DESTINATION "${config_dir}")

# The .pc file lies under share/: the header and the path of
# tableau2c-generate, a program of the build machine, are the same for
# every architecture.  Its prefix is found from its own place.
set(pkgconfig_dir "${CMAKE_INSTALL_DATADIR}/pkgconfig")
file(RELATIVE_PATH TABLEAU2C_PREFIX_FROM_PC "/prefix/${pkgconfig_dir}" /prefix)
string(REGEX REPLACE "/$" "" TABLEAU2C_PREFIX_FROM_PC "${TABLEAU2C_PREFIX_FROM_PC}")
set(TABLEAU2C_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
set(TABLEAU2C_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(TABLEAU2C_VERSION "${PROJECT_VERSION}")
# The program as the package holds it: tableau2c-generate.exe on Windows.
set(TABLEAU2C_EXECUTABLE_SUFFIX "${CMAKE_EXECUTABLE_SUFFIX}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/tableau2c.pc.in" "${PROJECT_BINARY_DIR}/tableau2c.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/tableau2c.pc" DESTINATION "${pkgconfig_dir}")

set(CPACK_PACKAGE_NAME tableau2c)
set(CPACK_PACKAGE_VENDOR "tableau2c maintainers")
set(CPACK_PACKAGE_CONTACT "tableau2c maintainers <maintainers@users.noreply.c-seed-371ce6d2.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Packs a text table of records into a C array initializer")
set(CPACK_PACKAGE_DESCRIPTION "tableau2c reads tableau.txt, records of four integers a b x y, packs the y
of every record whose key lies in the triangle a >= 1, b >= 1, a + b <= 128
into a 64 x 127 table and writes it to out_x.txt as a C initializer.
tableau2c-generate INPUT OUTPUT does the same conversion for build tools,
with paths of their choosing and compiler-style messages, and writes a file
ready to be included.
The package also holds the C and C++ header that describes the table's
layout, a CMake package whose tableau2c_generate function converts a table
at build time, and a pkg-config file that gives the header's flags and the
path of tableau2c-generate (variable generator).")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  # A ZIP archive of the install tree, under one top directory, to unpack
  # anywhere.
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Directories of the package are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# dpkg-shlibdeps (dpkg-dev, and file to tell the programs apart) names the
# libraries the programs link, libc6 alone, at the version their symbols
# need.  CPack would write the package without that dependency when they
# are missing; the package's own step (cmake/tableau2c-package.cmake,
# read by cpack for each kind of package) stops it instead, so that a build
# without them still configures and builds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/tableau2c-package.cmake")
include(CPack)
