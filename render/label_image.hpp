#pragma once

#include "platform/core/hv_view_model.hpp"
#include "platform/graphics/image.hpp"

namespace hvgm {

/// The image of a view marker's label: the marker's `markerLabel` text, centred and wrapped at
/// word boundaries, in a halo of the halo colour made of an outline and a soft shadow.
///
/// Read from the marker feature's properties, each only when stored with exactly this type:
/// - `markerLabel` (text), `labelFont` (text, a font family), `labelSize` (integer, points);
/// - `labelColor` (text, hexadecimal) with `labelOpacity` (double) as its alpha;
/// - `labelHaloColor` (text, hexadecimal, drawn opaque);
/// - `labelHaloWidth` (integer): the outline's width in percent of the font size. Positive: the
///   glyphs are filled and outlined; 0: filled only; negative: outlined only (hollow glyphs);
/// - `labelHaloBlur` (integer): the shadow's blur radius in points; it sits right under the text;
/// - `labelMaxWidth` (unsigned integer, points): where lines wrap; absent means no wrapping
///   except at line breaks in the text.
/// Absent when there is no marker feature, when one of the first eight is missing or of another
/// type, when `labelHaloWidth` is the most negative integer (it has no opposite to stroke
/// with), when the text measures zero, and when the image would be too large for a bitmap.
///
/// Fallbacks: a family the system does not have, or a size that is not a positive font size,
/// gives the default font ("Sans" at 12 points, like a text without a font of its own); an
/// unreadable text colour gives opaque black; an unreadable halo colour outlines in the text
/// colour and casts no shadow.
///
/// Bounds, so that one label costs a few milliseconds whatever the model holds: the text is cut
/// after 200 grapheme clusters or 1024 bytes of whole clusters, whichever comes first, and ends
/// in "…" when cut (invalid UTF-8 is repaired first); sizes above 72 points draw at 72; the
/// outline is at most 10 points wide and the blur radius at most 10 points; and a label whose
/// image would pass 524288 pixels (or 32767 on a side) gives no image.
///
/// The image's size in points is the text's measured size, fractions kept; it is rendered at
/// `scale` (pixels per point: the main screen's, read by the caller on the main thread) on a
/// transparent background. No image is kept between calls; each thread keeps the glyph images
/// it has drawn (a bounded amount, freed when the thread ends) and lays them out pixel for pixel
/// as Cairo draws the text.
/// Safe to call from several threads at once, which do not wait on each other: each thread lays
/// text out with its own font map and draws glyphs from its own images.
platform::ImagePtr labelImage(const hv::HVViewModel& model, double scale);

}  // namespace hvgm
