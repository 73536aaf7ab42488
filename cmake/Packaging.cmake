# The Debian package: `cpack -G DEB` in the build folder makes tqxviewer_1.4_<arch>.deb.
#
# The programs, the desktop entry, the MIME package, the scalable icons, tqxconv's manual page and
# bash completion come from the install rules of app/, settings/ and tools/. This file adds what
# only an installed copy needs: the icons rendered into the hicolor theme's fixed sizes, the
# AppStream metadata, the licence, the viewer's manual page and the changelog, then the package's
# own settings.
#
# No maintainer scripts (but the Pillow plugin's prerm, below): every cache the installed files feed
# is rebuilt by a file trigger that its owning package declares on the folder (see
# /var/lib/dpkg/info/<package>.triggers):
#   /usr/share/mime/packages   shared-mime-info    runs update-mime-database
#   /usr/share/applications    desktop-file-utils  runs update-desktop-database (mimeinfo.cache)
#   /usr/share/icons/hicolor   hicolor-icon-theme  runs gtk-update-icon-cache where it is installed
#   /usr/lib/<multiarch>/gdk-pixbuf-2.0/2.10.0/loaders
#                              libgdk-pixbuf-2.0-0 runs gdk-pixbuf-query-loaders (loaders.cache)
# The Qt image-format plugins need no cache: Qt finds them in its plugin folders, and the
# thumbnailer entry is read by the file managers as it is.
# dpkg fires them on installation and again on removal, so purging leaves no generated entry behind.
# A Windows build makes the portable zip instead (tqxviewer-1.4-win64.zip).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
  return()
endif()
if(NOT TQX_BUILD_GUI)
  return()
endif()
include(GNUInstallDirs)

# PNG icons for the sizes of the hicolor theme, rendered from the SVGs with rsvg-convert
# (librsvg2-bin). Without it a build installs the scalable icons only, which every current desktop
# can use; the package's CI job checks that the PNGs are there.
find_program(TQX_RSVG_CONVERT rsvg-convert)
if(TQX_RSVG_CONVERT)
  set(icon_pngs)
  foreach(size 16 22 24 32 48 64 128 256)
    # source SVG | hicolor context | installed name
    foreach(icon "tqxviewer.svg|apps|tqxviewer" "tqx-document.svg|mimetypes|image-x-tqx")
      string(REPLACE "|" ";" icon "${icon}")
      list(GET icon 0 svg)
      list(GET icon 1 context)
      list(GET icon 2 name)
      set(dir ${CMAKE_BINARY_DIR}/hicolor/${size}x${size}/${context})
      set(png ${dir}/${name}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${TQX_RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio
                --output=${png} ${PROJECT_SOURCE_DIR}/resources/icons/${svg}
        DEPENDS ${PROJECT_SOURCE_DIR}/resources/icons/${svg}
        COMMENT "Rendering ${name}.png at ${size} x ${size}"
        VERBATIM)
      list(APPEND icon_pngs ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/${context})
    endforeach()
  endforeach()
  add_custom_target(hicolor_icons ALL DEPENDS ${icon_pngs})
else()
  message(STATUS "rsvg-convert (librsvg2-bin) not found: only the scalable icons are installed")
endif()

# The metainfo's id is io.github.tqxviewer, after the project's web page; its launchable names the
# desktop entry tqxviewer.desktop.
install(FILES ${PROJECT_SOURCE_DIR}/settings/data/io.github.tqxviewer.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tqxviewer RENAME copyright)

# The viewer's manual page and the package's changelog, compressed as Debian installs them.
find_program(TQX_GZIP gzip REQUIRED)
foreach(doc "docs/tqxviewer.1|tqxviewer.1.gz|${CMAKE_INSTALL_MANDIR}/man1"
            "docs/debian-changelog|changelog.gz|${CMAKE_INSTALL_DATADIR}/doc/tqxviewer")
  string(REPLACE "|" ";" doc "${doc}")
  list(GET doc 0 source)
  list(GET doc 1 gz)
  list(GET doc 2 destination)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${TQX_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/${source} > ${CMAKE_BINARY_DIR}/packaging/${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND packaging_docs ${CMAKE_BINARY_DIR}/packaging/${gz})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${gz} DESTINATION ${destination})
endforeach()
add_custom_target(packaging_docs ALL DEPENDS ${packaging_docs})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tqxviewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The TQX Viewer developers")
set(CPACK_PACKAGE_CONTACT "The TQX Viewer developers <tqxviewer@mailbox.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and converter for TQX game textures")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Installed under /usr whatever CMAKE_INSTALL_PREFIX says.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tqxviewer_1.4_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tqxviewer.github.io/")
# The long description under the summary; CPack indents its lines and turns the empty one into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "TQX Viewer shows the .tqx texture files of a series of games: one picture of
16-bit pixels whose channel layout is stated in the file. It browses folders,
shows each texture with its size, channel layout and decoding time, and saves
it as a 24-bit BMP file. Double-clicking a .tqx file opens it in the viewer.

tqxconv converts single textures or whole folder trees into BMP or PNG
files, encodes BMP and PNG files into textures, and reports a texture's size
and layout.

Textures also open in other programs and show as thumbnails in file managers:
an image-format plugin for Qt 6 and Qt 5 programs, a gdk-pixbuf loader for
GTK programs, and a thumbnailer.
")
# The library packages come from dpkg-shlibdeps. It cannot see the two kinds of Qt plugins the
# viewer loads at run time: a platform plugin (xcb; qt6-qpa-plugins, which libqt6gui6 only
# recommends), without which no window opens, and the SVG image and icon engine plugins
# (libqt6svg6), without which the desktop's icon themes drawn in SVG (the folders' and the file
# types' icons) stay blank. The program's own artwork is PNG.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The GIMP plug-in, when it is built, is a package of its own, gimp-plugin-tqx_1.4_<arch>.deb, so
# that the viewer does not bring GIMP's libraries and GIMP does not bring Qt: its install rule is
# component "gimp"; everything else is the default component and stays in tqxviewer.
if(TQX_GIMP_PLUGIN)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified gimp)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
  set(CPACK_DEBIAN_UNSPECIFIED_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_GIMP_PACKAGE_NAME gimp-plugin-tqx)
  set(CPACK_DEBIAN_GIMP_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_GIMP_PACKAGE_DEPENDS "gimp (>= 2.10)")
  set(CPACK_DEBIAN_GIMP_PACKAGE_SUGGESTS "tqxviewer")
  # Every Debian package carries its own licence and changelog.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/gimp-plugin-tqx
          RENAME copyright COMPONENT gimp)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/gimp-plugin-tqx
          COMPONENT gimp)
  # Its summary line, put above its description below (the viewer's is CPack's summary).
  set(TQX_DEBIAN_GIMP_SUMMARY "GIMP plug-in to open and export TQX game textures")
  set(CPACK_DEBIAN_GIMP_DESCRIPTION "The GIMP plug-in of TQX Viewer: GIMP 2.10 opens .tqx texture files (one picture
of 16-bit pixels whose channel layout is stated in the file) as RGB images,
RGBA where the layout has alpha, and exports images as textures in any channel
layout (5-6-5-0, 5-5-5-1, 4-4-4-4, ...), with or without dithering. An image
opened from a texture exports in its layout and version again, and the Open
dialog previews textures.

Its export procedure takes the layout, dithering and the version as
parameters, so GIMP's batch mode converts whole folders.
")
endif()

# The Pillow plugin, when it is built, is a package of its own too, python3-tqx-pillow_1.4_<arch>.deb
# (Debian's name for the Python 3 package tqx_pillow): its install rules are component "pillow". Its
# compiled module is built for one Python version, which its Depends name.
if(TQX_PILLOW_PLUGIN)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  if(NOT CPACK_COMPONENTS_ALL)
    set(CPACK_COMPONENTS_ALL Unspecified)
  endif()
  list(APPEND CPACK_COMPONENTS_ALL pillow)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
  set(CPACK_DEBIAN_UNSPECIFIED_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PILLOW_PACKAGE_NAME python3-tqx-pillow)
  set(CPACK_DEBIAN_PILLOW_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PILLOW_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PILLOW_PACKAGE_DEPENDS
      "python3 (>= ${TQX_PILLOW_PYTHON_VERSION}), python3 (<< ${TQX_PILLOW_PYTHON_NEXT}), python3-pil")
  set(CPACK_DEBIAN_PILLOW_PACKAGE_SUGGESTS "tqxviewer")
  # Its one maintainer script: the byte code Python writes beside the files removed with them.
  set(CPACK_DEBIAN_PILLOW_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/pillow/debian/prerm)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-tqx-pillow
          RENAME copyright COMPONENT pillow)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-tqx-pillow
          COMPONENT pillow)
  set(CPACK_DEBIAN_PILLOW_DESCRIPTION "The Pillow plugin of TQX Viewer: Python scripts that use Pillow open .tqx
texture files (one picture of 16-bit pixels whose channel layout is stated in
the file) after import tqx_pillow, as RGB images, RGBA where the layout has
alpha, with the layout and version in the image's info, and save images as
textures in any channel layout (5-6-5-0, 5-5-5-1, 4-4-4-4, ...), with or
without dithering, byte for byte as tqxconv encodes them.

Thumbnails and reduced pictures are read straight from the texture, each pixel
the mean of its box of texels.
")
endif()

# Each package's summary, when they are made apart: CPack 3.25 has one summary for every package
# (CPACK_PACKAGE_DESCRIPTION_SUMMARY) and puts it above each description unless it is CPack's own
# default. So each description here starts with its package's summary line,
# TQX_DEBIAN_<COMPONENT>_SUMMARY where the package has one and the viewer's otherwise, and
# DebSummaries.cmake hands the DEB generator the default at packaging time.
if(CPACK_DEB_COMPONENT_INSTALL)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/DebSummaries.cmake)
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    set(summary "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
    if(DEFINED TQX_DEBIAN_${upper}_SUMMARY)
      set(summary "${TQX_DEBIAN_${upper}_SUMMARY}")
    endif()
    set(description "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
    if(DEFINED CPACK_DEBIAN_${upper}_DESCRIPTION)
      set(description "${CPACK_DEBIAN_${upper}_DESCRIPTION}")
    endif()
    set(CPACK_DEBIAN_${upper}_DESCRIPTION "${summary}\n${description}")
  endforeach()
endif()

include(CPack)
