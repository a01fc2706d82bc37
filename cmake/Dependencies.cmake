# The library's own dependencies are listed once, in the file that the installed package's config
# reads as well; here a missing one stops the configure.
macro(halvora_dependency)
    find_package(${ARGV} REQUIRED)
endmacro()
macro(halvora_pkg_module prefix module)
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
endmacro()
include(${CMAKE_CURRENT_LIST_DIR}/halvora_googlemaps-dependencies.cmake)

# Asio and Boost.Geometry: header-only, and used by the library's sources only, so neither an
# application nor the installed package needs Boost.
find_package(Boost 1.81 REQUIRED CONFIG)

if(HALVORA_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
# The services tests' loopback server and the demo's both stand on cpp-httplib.
if(HALVORA_BUILD_TESTS OR HALVORA_BUILD_EXAMPLES)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(HALVORA_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
