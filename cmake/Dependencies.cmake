find_package(Threads REQUIRED)
# Asio and Boost.Geometry: header-only, and used by the library's sources only, so an
# application needs no Boost.
find_package(Boost 1.81 REQUIRED CONFIG)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
# Font patterns of Pango's fontconfig fonts (part of Pango's development package).
pkg_check_modules(PANGOFT2 REQUIRED IMPORTED_TARGET pangoft2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
find_package(CURL REQUIRED)
find_package(simdjson REQUIRED)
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
