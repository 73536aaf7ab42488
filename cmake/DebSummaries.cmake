# Read by cpack (CPACK_PROJECT_CONFIG_FILE, set by Packaging.cmake when the viewer and the GIMP
# plug-in are packaged apart). CPack's DEB generator puts CPACK_PACKAGE_DESCRIPTION_SUMMARY above
# the description of every package it makes, unless that summary is CPack's own default; each
# package's description here starts with its own summary line instead, so the DEB generator is
# handed the default.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEB_COMPONENT_INSTALL)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
endif()
