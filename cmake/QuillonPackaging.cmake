# The Debian package: install rules for what a desktop expects of a program
# (menu entry, icons, AppStream metainfo, man pages, bash completion, the
# user guide) and CPack's DEB generator over them.
#
#   ./quillon.sh package   ->  build/quillon_<version>_<arch>.deb
#
# The package is built with the install prefix /usr (quillon.sh sets it):
# the program reads symbols.csv and the guide from QUILLON_DATA_DIR, which
# comes from the prefix the tree was configured with.
set(QUILLON_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(QUILLON_GUIDE_SOURCE_DIR "${PROJECT_SOURCE_DIR}/docs/guide")

# --- The user guide: beside the program in the build tree, in the data
# folder once installed (the Help window looks in both).
file(GLOB_RECURSE quillon_guide_files CONFIGURE_DEPENDS
     RELATIVE "${QUILLON_GUIDE_SOURCE_DIR}" "${QUILLON_GUIDE_SOURCE_DIR}/*.md"
     "${QUILLON_GUIDE_SOURCE_DIR}/images/*.png")
set(quillon_guide_copies)
foreach(f IN LISTS quillon_guide_files)
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/app/guide/${f}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${QUILLON_GUIDE_SOURCE_DIR}/${f}"
            "${CMAKE_BINARY_DIR}/app/guide/${f}"
    DEPENDS "${QUILLON_GUIDE_SOURCE_DIR}/${f}" VERBATIM)
  list(APPEND quillon_guide_copies "${CMAKE_BINARY_DIR}/app/guide/${f}")
endforeach()
add_custom_target(quillon_guide ALL DEPENDS ${quillon_guide_copies})
install(DIRECTORY "${QUILLON_GUIDE_SOURCE_DIR}/" DESTINATION "${QUILLON_DATA_DIR}/guide"
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

# --- Menu entry, metainfo, completion.
string(TIMESTAMP QUILLON_RELEASE_DATE "%Y-%m-%d" UTC)
# Software centres fetch screenshots from the web only (AppStream takes no
# local file), and the project has no site yet: the screenshot, the main
# window of the guide (docs/guide/images/main-window.png), is named when
# its published address is given.
set(QUILLON_SCREENSHOT_URL "" CACHE STRING
    "https address of the main window's screenshot for the AppStream metainfo; empty: none named")
if(QUILLON_SCREENSHOT_URL)
  set(QUILLON_METAINFO_SCREENSHOTS "  <screenshots>
    <screenshot type=\"default\">
      <caption>A datasheet and a chart of a security in the main window</caption>
      <image>${QUILLON_SCREENSHOT_URL}</image>
    </screenshot>
  </screenshots>
")
else()
  set(QUILLON_METAINFO_SCREENSHOTS "")
endif()
configure_file("${QUILLON_PACKAGING_DIR}/quillon.metainfo.xml.in"
               "${CMAKE_BINARY_DIR}/packaging/quillon.metainfo.xml" @ONLY)
install(FILES "${QUILLON_PACKAGING_DIR}/quillon.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_BINARY_DIR}/packaging/quillon.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${QUILLON_PACKAGING_DIR}/quillon-cli.bash-completion"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        RENAME quillon-cli)

# --- Icons: the SVG as it is, and PNGs of the usual sizes rendered from it
# (rsvg-convert, package librsvg2-bin).
install(FILES "${QUILLON_PACKAGING_DIR}/quillon.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
find_program(QUILLON_RSVG_CONVERT rsvg-convert)
if(QUILLON_RSVG_CONVERT)
  set(quillon_icons)
  foreach(size 48 64 128 256)
    set(png "${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/quillon.png")
    add_custom_command(OUTPUT "${png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}"
      COMMAND "${QUILLON_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${QUILLON_PACKAGING_DIR}/quillon.svg"
      DEPENDS "${QUILLON_PACKAGING_DIR}/quillon.svg" VERBATIM)
    list(APPEND quillon_icons "${png}")
    install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  endforeach()
  add_custom_target(quillon_icons ALL DEPENDS ${quillon_icons})
else()
  message(STATUS "rsvg-convert not found: the package gets the SVG icon only")
endif()

# --- Man pages of quillon-cli and of each command, made from the program's
# own usage text with help2man after quillon-cli is built.
find_program(QUILLON_HELP2MAN help2man)
find_program(QUILLON_GZIP gzip)
if(QUILLON_HELP2MAN AND QUILLON_GZIP)
  set(man_dir "${CMAKE_BINARY_DIR}/packaging/man")
  add_custom_command(OUTPUT "${man_dir}/stamp"
    COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:quillon-cli> -DOUT=${man_dir}
            -DHELP2MAN=${QUILLON_HELP2MAN} -DGZIP=${QUILLON_GZIP}
            -DUSAGE=${QUILLON_PACKAGING_DIR}/command-usage.sh
            -P "${PROJECT_SOURCE_DIR}/cmake/QuillonManPages.cmake"
    DEPENDS quillon-cli "${PROJECT_SOURCE_DIR}/cmake/QuillonManPages.cmake"
            "${QUILLON_PACKAGING_DIR}/command-usage.sh"
    COMMENT "Man pages of quillon-cli" VERBATIM)
  add_custom_target(quillon_man_pages ALL DEPENDS "${man_dir}/stamp")
  install(DIRECTORY "${man_dir}/" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
          FILES_MATCHING PATTERN "*.1.gz")
  if(QUILLON_BUILD_TESTS)
    add_test(NAME package_man_pages
      COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:quillon-cli> -DMAN_DIR=${man_dir}
              -DGZIP=${QUILLON_GZIP} -P "${PROJECT_SOURCE_DIR}/cmake/CheckManPages.cmake")
  endif()
else()
  message(STATUS "help2man not found: no man pages")
endif()

# --- What a Debian package carries of its own: copyright and changelog.
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/quillon")
string(TIMESTAMP quillon_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(QUILLON_PACKAGE_MAINTAINER "" CACHE STRING
    "The Maintainer of the Debian package (Name <address>); empty: the git user of the checkout")
if(NOT QUILLON_PACKAGE_MAINTAINER)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" config user.name WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE git_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND "${GIT_EXECUTABLE}" config user.email WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE git_email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(git_name AND git_email)
    set(quillon_maintainer "${git_name} <${git_email}>")
  else()
    cmake_host_system_information(RESULT host QUERY HOSTNAME)
    set(quillon_maintainer "Quillon package builder <$ENV{USER}@${host}>")
  endif()
else()
  set(quillon_maintainer "${QUILLON_PACKAGE_MAINTAINER}")
endif()
# The version has no Debian revision, so the package is a native one and its
# changelog is changelog.gz.
file(WRITE "${CMAKE_BINARY_DIR}/packaging/changelog"
"quillon (${PROJECT_VERSION}) unstable; urgency=medium

  * Built from the source tree.

 -- ${quillon_maintainer}  ${quillon_changelog_date}
")
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
  COMMAND "${QUILLON_GZIP}" -9nf -k "${CMAKE_BINARY_DIR}/packaging/changelog"
  DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog" VERBATIM)
add_custom_target(quillon_changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
install(FILES "${QUILLON_PACKAGING_DIR}/copyright" DESTINATION "${doc_dir}")
install(FILES "${CMAKE_BINARY_DIR}/packaging/changelog.gz" DESTINATION "${doc_dir}")

# The program's own man page (it has no --help to make one from).
configure_file("${QUILLON_PACKAGING_DIR}/quillon.1.in" "${CMAKE_BINARY_DIR}/packaging/quillon.1" @ONLY)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/packaging/quillon.1.gz"
  COMMAND "${QUILLON_GZIP}" -9nf -k "${CMAKE_BINARY_DIR}/packaging/quillon.1"
  DEPENDS "${CMAKE_BINARY_DIR}/packaging/quillon.1" VERBATIM)
add_custom_target(quillon_man_page ALL DEPENDS "${CMAKE_BINARY_DIR}/packaging/quillon.1.gz")
install(FILES "${CMAKE_BINARY_DIR}/packaging/quillon.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# --- CPack: one .deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${quillon_maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${quillon_maintainer}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt platform plugins (xcb, wayland) are loaded at run time, so
# dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "end-of-day stock prices in MetaStock data folders")
# CPack makes the summary the Description's first line and indents these.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quillon keeps end-of-day price histories of stocks and indices in MetaStock
data folders: it fills them from a daily quote service and from the daily
files of the National Stock Exchange of India, shows a security as an
editable datasheet or a chart, and exports securities to CSV.
.
The command-line tool quillon-cli runs the same jobs for scripts and
scheduled runs.")
include(CPack)
