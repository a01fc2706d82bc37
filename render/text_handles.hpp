/*
 * Aliases of std::unique_ptr whose deleters call the matching GLib, Pango or Cairo release
 * function, so each handle frees its object once when it goes.
 */
#pragma once

#include <memory>

#include <cairo.h>
#include <pango/pango.h>

namespace hvgm {

/// Owning handles for the Pango and Cairo objects that label drawing makes and releases.

struct GObjectUnref {
    // Takes gpointer so one deleter serves every GObject type.
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

struct ContextDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDestroy>;

}  // namespace hvgm
