# Installs the library as the CMake package halvora_googlemaps: every library of its folders,
# exported as halvora::<name without "halvora_"> (halvora::googlemaps gathers them); their public
# headers under include/halvora_googlemaps/, in the folders they are included by; and a config
# that finds what the libraries link, with its version file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_halvora_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/halvora_googlemaps)
set(_halvora_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/halvora_googlemaps)

foreach(target IN LISTS HALVORA_LIBRARIES ITEMS halvora_googlemaps)
    string(REGEX REPLACE "^halvora_" "" name ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
endforeach()
install(TARGETS ${HALVORA_LIBRARIES} halvora_googlemaps EXPORT halvora_googlemaps-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${_halvora_include_dir})
install(EXPORT halvora_googlemaps-targets NAMESPACE halvora:: DESTINATION ${_halvora_config_dir})

# Headers that only the library's own sources include stay out: those in internal/ folders, the
# Asio coroutine steps and the render pass's steps over them, the label drawing's pixel passes
# and Pango and Cairo handles, and the collision engine's spatial index and sorts.
install(DIRECTORY ${HALVORA_LIBRARY_DIRS} DESTINATION ${_halvora_include_dir}
        FILES_MATCHING PATTERN "*.hpp"
        PATTERN internal EXCLUDE
        REGEX "/platform/dispatch/async\\.hpp$" EXCLUDE
        REGEX "/render/(alpha_plane|corner_tree|glyph_coverage|radix_sort|render_pass|text_handles)\\.hpp$" EXCLUDE)

configure_package_config_file(cmake/halvora_googlemaps-config.cmake.in
                              ${PROJECT_BINARY_DIR}/halvora_googlemaps-config.cmake
                              INSTALL_DESTINATION ${_halvora_config_dir})
# Before 1.0 a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/halvora_googlemaps-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/halvora_googlemaps-config.cmake
              ${PROJECT_BINARY_DIR}/halvora_googlemaps-config-version.cmake
              cmake/halvora_googlemaps-dependencies.cmake
        DESTINATION ${_halvora_config_dir})
