# Install rules: the kestrel tool and its manual page, and the engine as a library with its public
# headers and a CMake package, so that another program can
#
#     find_package(Kestrel REQUIRED)
#     target_link_libraries(app PRIVATE Kestrel::archive)
#
# The engine's headers include each other as "archive/...", "platform/..." and "crypto/...": they
# are installed in those folders below include/kestrel, which the package puts on the include path.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrel)
set(KS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kestrel)

# The libraries under the names the package gives them: Kestrel::archive, Kestrel::platform,
# Kestrel::crypto (the last two come with the first).
set(_ks_libs)
foreach(lib archive platform crypto)
  if(TARGET ks_${lib})
    set_target_properties(ks_${lib} PROPERTIES EXPORT_NAME ${lib})
    list(APPEND _ks_libs ks_${lib})
    file(GLOB _ks_headers ${PROJECT_SOURCE_DIR}/${lib}/*.h)
    install(FILES ${_ks_headers} DESTINATION ${KS_INSTALL_INCLUDEDIR}/${lib} COMPONENT development)
  endif()
endforeach()
# A static engine built with ISA-L needs the library at the consumer's link too.
if(TARGET ks_isal)
  set_target_properties(ks_isal PROPERTIES EXPORT_NAME isal)
  list(APPEND _ks_libs ks_isal)
endif()
install(TARGETS ${_ks_libs} EXPORT KestrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${KS_INSTALL_INCLUDEDIR})
install(EXPORT KestrelTargets NAMESPACE Kestrel:: DESTINATION ${KS_INSTALL_CMAKEDIR} COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KestrelConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/KestrelConfig.cmake INSTALL_DESTINATION ${KS_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KestrelConfigVersion.cmake VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KestrelConfig.cmake ${CMAKE_BINARY_DIR}/KestrelConfigVersion.cmake
        DESTINATION ${KS_INSTALL_CMAKEDIR} COMPONENT development)

if(TARGET kestrel)
  install(TARGETS kestrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/cli/kestrel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
endif()
