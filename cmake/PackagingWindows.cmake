# The portable Windows zip: `cpack -G ZIP` in a Windows build folder makes tqxviewer-1.4-win64.zip,
# one folder tqxviewer-1.4-win64/ that runs where it is unpacked:
#   tqxviewer.exe, tqxconv.exe            the programs
#   Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll
#   libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll   the compiler's runtime
#   zlib1.dll                              when tqxconv reads and writes PNG files
#   platforms/qwindows.dll                 without it no window opens
#   styles/qwindowsvistastyle.dll          the native look
#   tqxwic.dll                             the WIC decoder, for other programs (regsvr32)
#   LICENSE.txt, README.txt
# The installer (installer/, target "installer") holds the same files.
# Qt looks for its plugins in folders named after their kind beside the executable, so no qt.conf is
# needed. Nothing is stripped: a stripped Qt6Gui.dll crashes at start.
#
# Everything goes into the component "portable", so the zip holds only these files, beside the
# executables, whatever the other install rules do for an installed copy.
if(NOT TQX_BUILD_GUI)
  return()
endif()

set(portable COMPONENT portable)
install(TARGETS tqxviewer RUNTIME DESTINATION . ${portable})
if(TARGET tqxconv)
  install(TARGETS tqxconv RUNTIME DESTINATION . ${portable})
endif()
install(TARGETS tqxwic RUNTIME DESTINATION . ${portable})

foreach(module Core Gui Widgets)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION . ${portable})
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms ${portable})
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles ${portable})

# The compiler's runtime DLLs, where the compiler itself finds them.
set(runtime_dlls libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
if(PNG_LIBRARY) # the cached result of find_package(PNG) in picturefile/
  list(APPEND runtime_dlls zlib1.dll)
endif()
foreach(dll IN LISTS runtime_dlls)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${dll} not found by ${CMAKE_CXX_COMPILER}")
  endif()
  get_filename_component(path "${path}" REALPATH)
  install(FILES ${path} DESTINATION . ${portable})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt ${portable})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows/README.txt DESTINATION . ${portable})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tqxviewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The TQX Viewer developers")
set(CPACK_PACKAGE_FILE_NAME tqxviewer-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL portable)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_FILE_NAME tqxviewer-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES OFF)

include(CPack)

add_subdirectory(${PROJECT_SOURCE_DIR}/installer ${CMAKE_BINARY_DIR}/installer)
