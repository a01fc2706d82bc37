#pragma once

#include <cstddef>

#include <pango/pango.h>

#include "render/alpha_plane.hpp"

namespace hvgm {

/// Draws the glyphs of `layout` into `target` as their coverage, exactly as Pango and Cairo
/// would draw them in opaque black on a cleared A8 surface of the target's size whose device
/// scale is `scale` (pixels per point), after translating by (`originX`, `originY`) points:
/// the same glyph images, placed at the same pixels and laid over each other the same way,
/// byte for byte.
///
/// Cairo draws glyphs under a lock of its own, process-wide for each font, so labels drawn on
/// many threads at once wait on each other. Here each thread keeps the glyph images it has
/// drawn, by font and glyph, and lays them into the plane itself; a glyph is drawn through
/// Cairo only the first time a thread meets it.
///
/// Returns false, with the plane's contents unspecified, for what is not drawn here the way
/// Cairo draws it: glyphs no font has (Pango draws boxes for them), colour fonts, subpixel
/// rendering, text decorations, and font sizes at which Cairo fills glyph outlines instead of
/// drawing glyph images. The caller then draws the layout with Cairo.
///
/// Threads: any thread; each thread's glyph images are its own, kept between calls up to a
/// bounded size (`kMaxGlyphCacheBytes`, the images of a few thousand label glyphs) and freed
/// when the thread ends.
bool drawGlyphCoverage(PangoLayout* layout, double originX, double originY, double scale, const AlphaPlane& target);

/// The most glyph-image memory a thread keeps between calls.
inline constexpr std::size_t kMaxGlyphCacheBytes = std::size_t{2} << 20;

/// The glyph-image memory this thread keeps now, bookkeeping included.
std::size_t glyphCacheBytesOnThisThread();

}  // namespace hvgm
