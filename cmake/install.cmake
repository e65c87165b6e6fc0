include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

install(TARGETS velmora_tenvale EXPORT velmora_tenvale INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/velmora TYPE INCLUDE)
install(FILES NOTICE TYPE DOC)

# The public headers need none of our dependencies, so the exported target is the whole package.
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/velmora_tenvale)
install(EXPORT velmora_tenvale NAMESPACE velmora:: FILE velmora_tenvale-config.cmake
  DESTINATION ${package_dir})
write_basic_package_version_file(velmora_tenvale-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/velmora_tenvale-config-version.cmake" DESTINATION ${package_dir})

# Relative to the file itself, so that it holds under any prefix.
file(RELATIVE_PATH include_from_pkgconfig
  "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
configure_file(cmake/velmora_tenvale.pc.in velmora_tenvale.pc @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/velmora_tenvale.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
