# What `cmake --install` puts where (GNUInstallDirs), and the Debian package
# CPack makes of the same files: `cpack -G DEB` in the build folder writes
# dorvenk_<version>_<arch>.deb.

install(TARGETS dorvenk dorvenk-coefs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET dorvenk-noise)
  install(TARGETS dorvenk-noise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# A stripped install (the package, `cmake --install --strip`) also drops the
# compiler's version notes (.comment, .note), as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program dorvenk dorvenk-coefs dorvenk-noise)
      set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      if(EXISTS \"\${installed}\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"\${installed}\"
                        RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"strip --remove-section=.comment failed on \${installed}\")
        endif()
      endif()
    endforeach()
  endif()")
install(PROGRAMS ${PROJECT_BINARY_DIR}/dorvenk-plot DESTINATION ${CMAKE_INSTALL_BINDIR})

if(DORVENK_MAN_PAGES_GZ)
  install(FILES ${DORVENK_MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# share/doc/dorvenk, as Debian lays it out: the user guide and the changelog
# compressed (gzip -9n, no name or time inside, so the bytes depend on the
# text alone), the license as "copyright" in the machine-readable format,
# and the example signals with their answer files as they are, to be copied
# and run.
set(DORVENK_DOC_BUILD_DIR ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${DORVENK_DOC_BUILD_DIR})
configure_file(${PROJECT_SOURCE_DIR}/README.md ${DORVENK_DOC_BUILD_DIR}/README.md COPYONLY)
# The version the package is made for has a native Debian version (no
# revision), so its changelog is changelog.gz.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${DORVENK_DOC_BUILD_DIR}/changelog COPYONLY)
set(DORVENK_DOCS_GZ)
foreach(doc README.md changelog)
  add_custom_command(OUTPUT ${DORVENK_DOC_BUILD_DIR}/${doc}.gz
    COMMAND gzip -9nkf ${doc}
    DEPENDS ${DORVENK_DOC_BUILD_DIR}/${doc}
    WORKING_DIRECTORY ${DORVENK_DOC_BUILD_DIR}
    COMMENT "Compressing ${doc}"
    VERBATIM)
  list(APPEND DORVENK_DOCS_GZ ${DORVENK_DOC_BUILD_DIR}/${doc}.gz)
endforeach()
add_custom_target(dorvenk_docs ALL DEPENDS ${DORVENK_DOCS_GZ})
install(FILES ${DORVENK_DOCS_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The copyright file: LICENSE's holders and text in the Debian
# machine-readable format (the license is the one Debian calls Expat).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
if(NOT license_text MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no line \"Copyright (c) YEAR HOLDERS\" followed by the license text")
endif()
set(DORVENK_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license_body)
string(REGEX REPLACE "\n\n+" "\n.\n" license_body "${license_body}")
string(REPLACE "\n" "\n " license_body "${license_body}")
set(DORVENK_LICENSE_BODY " ${license_body}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${DORVENK_DOC_BUILD_DIR}/copyright @ONLY)
install(FILES ${DORVENK_DOC_BUILD_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# lintian's view of the tool's hardening, where it cannot see it: see the
# comment in the file.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME dorvenk)

file(GLOB DORVENK_EXAMPLE_FILES ${PROJECT_SOURCE_DIR}/examples/*.txt ${PROJECT_SOURCE_DIR}/examples/*.answers)
list(FILTER DORVENK_EXAMPLE_FILES EXCLUDE REGEX "/CMakeLists\\.txt$")
install(FILES ${DORVENK_EXAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The time stamps inside the package: SOURCE_DATE_EPOCH when it is set,
# else the time of the last commit when the sources are a git checkout of
# their own, else the date of the changelog's latest entry; so two package
# builds of one commit give the same bytes. packaging/cpack_time.cmake sets
# it when cpack runs, so the commit is the one being packaged.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_dates REGEX "^ -- .*>  ")
list(GET changelog_dates 0 changelog_date)
string(REGEX REPLACE "^ -- .*>  " "" changelog_date "${changelog_date}")
execute_process(COMMAND date -u -d "${changelog_date}" +%s
  OUTPUT_VARIABLE DORVENK_CHANGELOG_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_failed)
if(date_failed OR NOT DORVENK_CHANGELOG_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "packaging/changelog: the latest entry's date \"${changelog_date}\" is not a date")
endif()
set(CPACK_DORVENK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_DORVENK_FALLBACK_EPOCH ${DORVENK_CHANGELOG_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_time.cmake)
# The staged folders' modes, whatever the umask.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cpack_staging.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorvenk)
set(CPACK_PACKAGE_VENDOR "The Dorvenk developers")
set(CPACK_PACKAGE_CONTACT "Dorvenk developers <dorvenk@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox | gnuplot")
# The long description below the summary line; CPack indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "dorvenk is an interactive console tool: it reads a text file of numbers,
asks for the order and the coefficients of a Daubechies-type scaling
filter, the noise level and the number of levels, and writes a result
file with the input, the denoised value and the removed noise of every
sample, plus a record in a run log. The same input gives the same bytes
on every machine.

Three commands go with it: dorvenk-coefs prints the Daubechies
coefficients of any order from 1 to 100; dorvenk-noise estimates the
noise level of a data file from its finest wavelet details; dorvenk-plot
draws a result file as a PNG, SVG or PDF picture (with gnuplot).")
include(CPack)
