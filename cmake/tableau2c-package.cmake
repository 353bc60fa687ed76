# Read by cpack before it makes each kind of package (CPACK_GENERATOR is
# the one at hand).  A Debian package names the libraries its programs
# link through dpkg-shlibdeps, which needs file to tell the programs apart.
# Without dpkg-shlibdeps CPack would write the package with no dependency,
# and without file it would stop naming neither package: the package is
# refused here with what to install.  Both are looked for on PATH alone,
# as a shell finds them, and CPack then runs the ones found.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(missing "")
  find_program(TABLEAU2C_DPKG_SHLIBDEPS dpkg-shlibdeps NO_DEFAULT_PATH PATHS ENV PATH)
  if(NOT TABLEAU2C_DPKG_SHLIBDEPS)
    list(APPEND missing "dpkg-shlibdeps (Debian: dpkg-dev)")
  endif()
  find_program(TABLEAU2C_FILE file NO_DEFAULT_PATH PATHS ENV PATH)
  if(NOT TABLEAU2C_FILE)
    list(APPEND missing "file (Debian: file)")
  endif()
  set(SHLIBDEPS_EXECUTABLE "${TABLEAU2C_DPKG_SHLIBDEPS}")
  set(FILE_EXECUTABLE "${TABLEAU2C_FILE}")
  if(missing)
    list(JOIN missing " and " missing_text)
    message(FATAL_ERROR "tableau2c: cpack -G DEB needs ${missing_text} on PATH, to name the libraries "
      "the programs link and their versions in the package's Depends; install it and run cpack again")
  endif()
endif()
