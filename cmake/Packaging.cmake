# The packages: `cpack -G DEB` (Debian, Astra Linux) and `cpack -G RPM` (RED OS;
# `-D QUARLEX_RPM_DISTRO=alt` for ALT Linux) from a build configured with
# -DQUARLEX_PACKAGING=ON. scripts/package-check.sh builds and checks them.
#
# Off by default: the man pages, the changelogs and the hardening flags are
# for the packages, and the everyday build neither needs help2man nor runs it.
# Included before the code folders so that the hardening flags reach every
# target.
option(QUARLEX_PACKAGING "Build the man pages and changelogs, harden the programs, configure CPack" OFF)
if(NOT QUARLEX_PACKAGING)
  return()
endif()
if(NOT QUARLEX_BUILD_APP)
  message(FATAL_ERROR "QUARLEX_PACKAGING needs QUARLEX_BUILD_APP: the package holds both programs")
endif()

include(GNUInstallDirs)
set(QUARLEX_PKG_DIR "${PROJECT_BINARY_DIR}/packaging")
set(QUARLEX_PKG_SRC "${PROJECT_SOURCE_DIR}/packaging")
set(QUARLEX_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/quarlex")
set(QUARLEX_MAINTAINER "Vestrolin <support@vestrolin.ru>")
file(MAKE_DIRECTORY "${QUARLEX_PKG_DIR}")

# --- Hardening, as the distributions build their own programs: fortified libc
# calls, stack protection, and a read-only relocation table resolved at start.
# _FORTIFY_SOURCE needs the optimiser, so an unoptimised build goes without.
add_compile_options(-fstack-protector-strong -fstack-clash-protection
  "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
  add_compile_options(-fcf-protection)
endif()
# --as-needed: the package depends on what the programs call, not on every
# library a pkg-config file names.
add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,--as-needed)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

# --- Release notes -> the Debian changelog and the RPM %changelog.
# Days since 1970-01-01 of a civil date (H. Hinnant's days_from_civil).
function(quarlex_days_from_civil year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yoe "${year} - ${era} * 400")
  if(month GREATER 2)
    math(EXPR mp "${month} - 3")
  else()
    math(EXPR mp "${month} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

set(QUARLEX_NEWS "${QUARLEX_PKG_SRC}/NEWS.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUARLEX_NEWS}")
file(READ "${QUARLEX_NEWS}" news)
# Keep ';' in the text: CMake lists split on it.
string(ASCII 31 unit_separator)
string(REPLACE ";" "${unit_separator}" news "${news}")
string(REPLACE "\n" ";" news_lines "${news}")
set(weekdays Thu Fri Sat Sun Mon Tue Wed)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(month_names January February March April May June July August September October November
  December)
set(deb_changelog "")
set(rpm_changelog "")
set(entry_count 0)
set(line_no 0)
set(in_item OFF)
foreach(line IN LISTS news_lines)
  math(EXPR line_no "${line_no} + 1")
  string(REPLACE "${unit_separator}" ";" line "${line}")
  if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    set(version "${CMAKE_MATCH_1}")
    set(y "${CMAKE_MATCH_2}")
    math(EXPR m "${CMAKE_MATCH_3}")
    math(EXPR d "${CMAKE_MATCH_4}")
    if(m LESS 1 OR m GREATER 12 OR d LESS 1 OR d GREATER 31)
      message(FATAL_ERROR "${QUARLEX_NEWS}:${line_no}: no such date: ${line}")
    endif()
    if(entry_count GREATER 0)
      string(APPEND deb_changelog "${deb_trailer}\n")
    elseif(NOT version STREQUAL PROJECT_VERSION)
      message(FATAL_ERROR "${QUARLEX_NEWS}:${line_no}: the newest release notes are for "
        "${version}, the project's version is ${PROJECT_VERSION}: add notes for ${PROJECT_VERSION}")
    endif()
    quarlex_days_from_civil(${y} ${m} ${d} days)
    math(EXPR wd "${days} % 7")
    math(EXPR mi "${m} - 1")
    list(GET weekdays ${wd} wday)
    list(GET months ${mi} mon)
    string(LENGTH "${d}" dlen)
    set(dd "${d}")
    if(dlen EQUAL 1)
      set(dd "0${d}")
    endif()
    if(entry_count EQUAL 0)
      # Dates in the generated files come from the notes, not from the clock:
      # the same sources make the same package.
      math(EXPR QUARLEX_SOURCE_DATE_EPOCH "${days} * 86400")
      list(GET month_names ${mi} month_name)
      set(QUARLEX_MAN_DATE "${month_name} ${y}")
    endif()
    string(APPEND deb_changelog "quarlex (${version}) unstable; urgency=medium\n\n")
    set(deb_trailer "\n -- ${QUARLEX_MAINTAINER}  ${wday}, ${dd} ${mon} ${y} 00:00:00 +0000\n")
    string(APPEND rpm_changelog
      "* ${wday} ${mon} ${dd} ${y} ${QUARLEX_MAINTAINER} @QUARLEX_RPM_DASH@${version}-@QUARLEX_RPM_RELEASE@\n")
    math(EXPR entry_count "${entry_count} + 1")
    set(in_item OFF)
  elseif(entry_count EQUAL 0)
    # The preamble above the first entry.
  elseif(line MATCHES "^- (.+)$")
    string(APPEND deb_changelog "  * ${CMAKE_MATCH_1}\n")
    string(APPEND rpm_changelog "- ${CMAKE_MATCH_1}\n")
    set(in_item ON)
  elseif(in_item AND line MATCHES "^  ([^ ].*)$")
    string(APPEND deb_changelog "    ${CMAKE_MATCH_1}\n")
    string(APPEND rpm_changelog "  ${CMAKE_MATCH_1}\n")
  elseif(line STREQUAL "")
    set(in_item OFF)
  else()
    message(FATAL_ERROR "${QUARLEX_NEWS}:${line_no}: expected `## VERSION (YYYY-MM-DD)`, "
      "a `- ` item or its continuation indented by two spaces: ${line}")
  endif()
  string(LENGTH "${line}" len)
  if(len GREATER 76 AND entry_count GREATER 0)
    message(FATAL_ERROR "${QUARLEX_NEWS}:${line_no}: longer than 76 bytes")
  endif()
endforeach()
if(entry_count EQUAL 0)
  message(FATAL_ERROR "${QUARLEX_NEWS}: no release notes (`## VERSION (YYYY-MM-DD)`)")
endif()
string(APPEND deb_changelog "${deb_trailer}")
file(WRITE "${QUARLEX_PKG_DIR}/changelog" "${deb_changelog}")
# The release is filled in by cpack (packaging/CPackOptions.cmake.in).
file(WRITE "${QUARLEX_PKG_DIR}/rpm-changelog.in" "${rpm_changelog}")

# --- The copyright file, in Debian's machine-readable format, its holder and
# licence text taken from LICENSE so that the two say the same.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "${PROJECT_SOURCE_DIR}/LICENSE: no `Copyright (c) YEARS HOLDER` line")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" start)
if(start LESS 0)
  message(FATAL_ERROR "${PROJECT_SOURCE_DIR}/LICENSE: no MIT permission notice found")
endif()
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE "${QUARLEX_PKG_DIR}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quarlex
Upstream-Contact: ${QUARLEX_MAINTAINER}
Comment: The programs link Qt 6 (LGPL-3), libgsf (LGPL-2.1), SQLite (public
 domain), pugixml (MIT), PCRE2 (BSD) and libxlsxwriter (BSD-2-Clause)
 dynamically; those come in their own packages, under their own licences.

Files: *
Copyright: ${copyright_holder}
License: Expat

License: Expat
 ${licence}
")

# --- Man pages, compressed as the distributions ship them. The command-line
# tool's page is made from its own --help and --version, so the two cannot
# drift; scripts/package-check.sh checks the packaged page against --help.
find_program(QUARLEX_HELP2MAN help2man REQUIRED)
find_program(QUARLEX_GZIP gzip REQUIRED)
configure_file("${QUARLEX_PKG_SRC}/man/quarlex.1.in" "${QUARLEX_PKG_DIR}/quarlex.1" @ONLY)
add_custom_command(OUTPUT "${QUARLEX_PKG_DIR}/quarlex-cli.1"
  COMMAND "${CMAKE_COMMAND}" -E env "QUARLEX_CLI=$<TARGET_FILE:quarlex-cli>"
          "SOURCE_DATE_EPOCH=${QUARLEX_SOURCE_DATE_EPOCH}" LC_ALL=C.UTF-8
          "${QUARLEX_HELP2MAN}" --no-info --no-discard-stderr
          "--include=${QUARLEX_PKG_SRC}/man/quarlex-cli.h2m"
          "--output=${QUARLEX_PKG_DIR}/quarlex-cli.1"
          "${QUARLEX_PKG_SRC}/man/help2man-cli.sh"
  DEPENDS quarlex-cli "${QUARLEX_PKG_SRC}/man/quarlex-cli.h2m" "${QUARLEX_PKG_SRC}/man/help2man-cli.sh"
  COMMENT "Making the quarlex-cli(1) man page from its --help"
  VERBATIM)
# gzip -n: no name or time stamp in the header; -9: what lintian asks for.
set(compressed "")
foreach(name quarlex.1 quarlex-cli.1 changelog)
  add_custom_command(OUTPUT "${QUARLEX_PKG_DIR}/${name}.gz"
    COMMAND "${QUARLEX_GZIP}" -9nfk "${QUARLEX_PKG_DIR}/${name}"
    DEPENDS "${QUARLEX_PKG_DIR}/${name}"
    VERBATIM)
  list(APPEND compressed "${QUARLEX_PKG_DIR}/${name}.gz")
endforeach()
add_custom_target(quarlex-package-docs ALL DEPENDS ${compressed})

install(FILES "${QUARLEX_PKG_DIR}/quarlex.1.gz" "${QUARLEX_PKG_DIR}/quarlex-cli.1.gz"
  DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${QUARLEX_PKG_DIR}/copyright" "${QUARLEX_PKG_DIR}/changelog.gz"
  DESTINATION "${QUARLEX_DOC_DIR}")

# --- CPack: the same installed tree in both formats.
set(CPACK_PACKAGE_NAME quarlex)
set(CPACK_PACKAGE_VENDOR "Vestrolin")
set(CPACK_PACKAGE_CONTACT "${QUARLEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "check pension contributions against SZV-6 reports and fund reconciliation")
# The extended description. Set for each generator, not as
# CPACK_PACKAGE_DESCRIPTION_FILE: cpack 3.25 XML-escapes that file's text
# (an apostrophe became "&apos;" in the .deb).
file(READ "${QUARLEX_PKG_SRC}/description.txt" QUARLEX_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${QUARLEX_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${QUARLEX_DESCRIPTION}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUARLEX_PKG_SRC}/description.txt")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies on libraries are worked out from what the programs link
# (dpkg-shlibdeps), so they follow when a library comes or goes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no library link shows: the platform plugin that opens a window, and the
# Russian texts of Qt's standard dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# RPM summaries start with a capital letter, Debian synopses without one.
set(CPACK_RPM_PACKAGE_SUMMARY
  "Check pension contributions against SZV-6 reports and fund reconciliation")
set(CPACK_RPM_PACKAGE_LICENSE MIT)
# ALT Linux requires a group from its list; the others ignore it.
set(CPACK_RPM_PACKAGE_GROUP Office)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
# The libraries come from rpmbuild's own ELF scan (soname requires such as
# libQt6Widgets.so.6()(64bit)), named alike on every RPM distribution; the
# packages named by hand are in packaging/CPackOptions.cmake.in.
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_AUTOPROV OFF)
# xz: smaller than the gzip that Debian's rpmbuild uses unless told, and read
# by older rpm versions than zstd is.
set(CPACK_RPM_COMPRESSION_TYPE xz)
# The same files as the .deb:
# - no /usr/lib/.build-id links (rpmbuild adds them for debuginfo lookups, and
#   this package ships no debuginfo);
# - no second strip: cpack has stripped the programs, and rpmbuild's finishing
#   pass (brp-strip-comment-note, ...) would make them differ from the .deb's;
# - not relocatable: the desktop entry and the icon are looked for under /usr.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none
%define __os_install_post %{nil}")
set(CPACK_PACKAGE_RELOCATABLE OFF)
# Directories that belong to the system, not to this package.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/man /usr/share/man/man1 /usr/share/applications /usr/share/icons
  /usr/share/icons/hicolor /usr/share/icons/hicolor/scalable
  /usr/share/icons/hicolor/scalable/apps)

set(QUARLEX_RPM_CHANGELOG_IN "${QUARLEX_PKG_DIR}/rpm-changelog.in")
configure_file("${QUARLEX_PKG_SRC}/CPackOptions.cmake.in" "${QUARLEX_PKG_DIR}/CPackOptions.cmake"
  @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${QUARLEX_PKG_DIR}/CPackOptions.cmake")
include(CPack)
