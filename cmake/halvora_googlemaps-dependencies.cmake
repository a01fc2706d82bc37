# What an application's link of the library needs. The areas are static libraries, so their
# private dependencies are needed as much as their public ones; only Cairo's headers reach the
# application's compile (images hand out cairo_t*). Read by the build (cmake/Dependencies.cmake)
# and by the installed package's config, each of which defines how a missing one fails:
#   halvora_dependency(<find_package arguments>)
#   halvora_pkg_module(<imported-target prefix> <pkg-config module>)
halvora_dependency(Threads)
halvora_dependency(CURL)
halvora_dependency(simdjson)
halvora_dependency(PkgConfig)
halvora_pkg_module(CAIRO cairo)
halvora_pkg_module(PANGOCAIRO pangocairo)
# Font patterns of Pango's fontconfig fonts (part of Pango's development package).
halvora_pkg_module(PANGOFT2 pangoft2)
halvora_pkg_module(FONTCONFIG fontconfig)
halvora_pkg_module(UTF8PROC libutf8proc)
