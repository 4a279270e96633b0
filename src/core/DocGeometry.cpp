/*
 * Turns, mirrors, crops, straightens and resizes a layered document by building new pixel blocks
 * instead of editing the old ones in place. The document operations take the document lock first
 * and then the lock of the layer whose pixels they replace. Turns, mirrors and rectangular crops
 * hand single planes to the same templates that serve the public plane functions; these create a
 * block, fill it from the old one and only then free the old one. The perspective crop and the
 * canvas resize fill their own blocks, and make them all before they change the document.
 */
#include "core/DocGeometry.h"

#include "core/BVDoc.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Square tiles keep both the rows read and the rows written of a quarter turn
// in cache; 64 pixels of 8 bytes are eight cache lines a row.
constexpr int32_t kTile = 64;

enum class Turn { kRight, kLeft };

// fn(index) for every index of 0..count-1, spread over the processors.
template <class Fn>
void ForEach(int32_t count, int32_t minPerTask, Fn fn)
{
    // The callback receives a half-open range and may run beside others, so fn must write only
    // what belongs to its own index.
    platform::ParallelForRows(count, minPerTask, [&](int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) fn(i);
    });
}

// dst is h x w; every destination row is written by exactly one task.
template <class P>
void TurnPixels(const P* src, int32_t w, int32_t h, P* dst, Turn turn)
{
    // A 3 x 2 plane with the rows 0 1 2 and 3 4 5 becomes the three rows 3 0, 4 1, 5 2 when turned
    // right, and 2 5, 1 4, 0 3 when turned left.
    const int32_t dstWidth = h;
    const int32_t dstHeight = w;
    // Rounded up so that a partial last band is kept: 130 destination rows give (130 + 63) / 64 =
    // 3 bands, the third holding rows 128 and 129. A band is a strip of whole rows, which is what
    // keeps two tasks off the same row.
    const int32_t bands = (dstHeight + kTile - 1) / kTile;
    ForEach(bands, 1, [&](int32_t band) {
        const int32_t r0 = band * kTile;
        const int32_t r1 = std::min(r0 + kTile, dstHeight);
        for (int32_t c0 = 0; c0 < dstWidth; c0 += kTile) {
            const int32_t c1 = std::min(c0 + kTile, dstWidth);
            for (int32_t r = r0; r < r1; ++r) {
                // The row number is widened before the multiplication because row times width can
                // pass the 32-bit range in a large picture.
                P* out = dst + static_cast<int64_t>(r) * dstWidth;
                if (turn == Turn::kRight) {
                    // new (c, r) = old (r, h - 1 - c)
                    for (int32_t c = c0; c < c1; ++c) out[c] = src[static_cast<int64_t>(h - 1 - c) * w + r];
                } else {
                    // new (c, r) = old (w - 1 - r, c)
                    const int32_t column = w - 1 - r;
                    for (int32_t c = c0; c < c1; ++c) out[c] = src[static_cast<int64_t>(c) * w + column];
                }
            }
        }
    });
}

// Source and destination must be separate blocks. One mode reverses the pixels inside each row,
// the other copies whole rows from the opposite end, and either would read pixels already
// overwritten if it ran in place.
template <class P>
void MirrorPixels(const P* src, int32_t w, int32_t h, P* dst, bool horizontal)
{
    ForEach(h, 64, [&](int32_t r) {
        P* out = dst + static_cast<int64_t>(r) * w;
        if (horizontal) {
            const P* in = src + static_cast<int64_t>(r) * w;
            // With w = 4 the source columns are read as 3, 2, 1, 0; an odd width leaves the middle
            // column where it was.
            for (int32_t c = 0; c < w; ++c) out[c] = in[w - 1 - c];
        } else {
            std::memcpy(out, src + static_cast<int64_t>(h - 1 - r) * w, sizeof(P) * static_cast<size_t>(w));
        }
    });
}

// Record-level access so that one template serves ImageBGRA16 and Gray8.
Pixel16* First(const ImageBGRA16& image) { return image.Pixels(); }
uint8_t* First(const Gray8& plane) { return plane.data; }
int Create(ImageBGRA16& image, int32_t w, int32_t h) { return CreateImageBGRA16(image, w, h); }
int Create(Gray8& plane, int32_t w, int32_t h) { return CreateGray8(plane, w, h); }
void Release(ImageBGRA16& image) { FreeImageBuffer(image); }
void Release(Gray8& plane)
{
    FreeGray8(plane);
    // Resets the record so that it keeps no pointer to the freed block.
    plane = Gray8{};
}

// Builds the replacement in a fresh record, then frees the old block.
template <class Record, class Fill>
int Replace(Record& record, int32_t newWidth, int32_t newHeight, Fill fill)
{
    // fill reads the old pixels through record, and a crop reads record.width as well, so the old
    // block and its size must stay in place until fill has returned. When the new block cannot be
    // made, record has not been touched.
    Record result{};
    if (!Create(result, newWidth, newHeight)) return 0;
    fill(First(result));
    Release(record);
    record = result;
    return 1;
}

template <class Record>
int TurnRecord(Record& record, Turn turn)
{
    // An empty record counts as a failure, so callers for which missing pixels are normal test
    // HasPixels first.
    if (!record.HasPixels()) return 0;
    const int32_t w = record.width, h = record.height;
    return Replace(record, h, w, [&](auto* dst) { TurnPixels(First(record), w, h, dst, turn); });
}

template <class Record>
int MirrorRecord(Record& record, bool horizontal)
{
    if (!record.HasPixels()) return 0;
    const int32_t w = record.width, h = record.height;
    return Replace(record, w, h, [&](auto* dst) { MirrorPixels(First(record), w, h, dst, horizontal); });
}

template <class Record>
int CropRecord(Record& record, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!record.HasPixels()) return 0;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // There is no clipping at this level: a rectangle that reaches a single pixel outside the
    // plane is refused.
    if (left < 0 || top < 0 || right >= record.width || bottom >= record.height) return 0;
    // Both ends belong to the rectangle, so left = 2 and right = 5 keep four columns.
    const int32_t w = right - left + 1, h = bottom - top + 1;
    return Replace(record, w, h, [&](auto* dst) {
        const auto* src = First(record);
        for (int32_t r = 0; r < h; ++r) {
            // The old rows are record.width pixels apart and the new ones w, so each row is copied
            // separately.
            std::memcpy(dst + static_cast<int64_t>(r) * w,
                        src + static_cast<int64_t>(top + r) * record.width + left, sizeof(*src) * static_cast<size_t>(w));
        }
    });
}

// A layer's own mask moves with its pixels when it has their size.
bool MaskFollows(const CBVLayer& layer)
{
    // Ask this before the pixels change. After a crop, or a turn of a layer that is not square,
    // the two sizes differ and the mask would be left behind. Turns, mirrors, crops and resizes
    // leave a mask of another size as it is.
    return layer.m_mask.HasPixels() && layer.m_mask.width == layer.m_pixels.width &&
           layer.m_mask.height == layer.m_pixels.height;
}

enum class DocOp { kRight, kLeft, kHorizontal, kVertical };

// Applies one operation to the layers, the selection and the named masks. Each layer lock is taken
// while the document lock is held, so code that needs both has to take the document's first.
int TurnOrMirrorDocument(CBVDoc& doc, DocOp op)
{
    std::lock_guard lock(doc.m_lock);
    const int32_t W = doc.m_width, H = doc.m_height;
    auto transformImage = [op](ImageBGRA16& image) {
        switch (op) {
        case DocOp::kRight: return RotatePlaneRight(image);
        case DocOp::kLeft: return RotatePlaneLeft(image);
        case DocOp::kHorizontal: return FlipPlaneHorizontal(image);
        case DocOp::kVertical: return FlipPlaneVertical(image);
        }
        // None of the four DocOp values gets here; the line gives the remaining path a result, and
        // that result reads as failure.
        return 0;
    };
    auto transformPlane = [op](Gray8& plane) {
        switch (op) {
        case DocOp::kRight: return RotatePlaneRightGray8(plane);
        case DocOp::kLeft: return RotatePlaneLeftGray8(plane);
        case DocOp::kHorizontal: return FlipPlaneHorizontalGray8(plane);
        case DocOp::kVertical: return FlipPlaneVerticalGray8(plane);
        }
        return 0;
    };
    // The exact image of the plane's rectangle under the same turn or mirror.
    auto moveOffsets = [op, W, H](int32_t& x, int32_t& y, int32_t w, int32_t h) {
        // A turn feeds each coordinate into the other, so writing x first would destroy the value
        // that y needs.
        const int32_t oldX = x, oldY = y;
        switch (op) {
        // On a 100 x 60 canvas a 20 x 8 layer at (10, 5) goes to x = 60 - 8 - 5 = 47, y = 10: the
        // 47 rows that lay below it are now the columns to its left.
        case DocOp::kRight: x = H - h - oldY; y = oldX; break;
        // The same layer turned left goes to x = 5, y = 100 - 20 - 10 = 70.
        case DocOp::kLeft: x = oldY; y = W - w - oldX; break;
        case DocOp::kHorizontal: x = W - w - oldX; break;
        case DocOp::kVertical: y = H - h - oldY; break;
        }
    };

    for (size_t i = 0; i < doc.m_layers.size(); ++i) {
        CBVLayer& layer = *doc.m_layers[i];
        std::lock_guard layerLock(layer.m_lock);
        const bool maskFollows = MaskFollows(layer);
        // The size before the operation, which moveOffsets expects; a turn exchanges width and
        // height in the record.
        const int32_t w = layer.m_pixels.width, h = layer.m_pixels.height;
        if (layer.m_pixels.HasPixels() && !transformImage(layer.m_pixels)) return 0;
        if (maskFollows && !transformPlane(layer.m_mask)) return 0;
        // Layers above the bottom one get new offsets even when they hold no pixels; the bottom
        // layer keeps its own.
        if (i > 0) moveOffsets(layer.m_x, layer.m_y, w, h);
    }
    // The selection has no offset of its own, so transforming its plane is enough to keep it in
    // place over the layers.
    if (doc.m_selection.HasPixels() && !transformPlane(doc.m_selection)) return 0;
    for (auto& mask : doc.m_masks) {
        const int32_t w = mask->plane.width, h = mask->plane.height;
        if (mask->plane.HasPixels() && !transformPlane(mask->plane)) return 0;
        // Each mask has its own canvas position, so the first one is moved too, unlike the first
        // layer.
        moveOffsets(mask->x, mask->y, w, h);
    }
    // Mirrors keep the canvas size; only the quarter turns exchange its sides.
    if (op == DocOp::kRight || op == DocOp::kLeft) std::swap(doc.m_width, doc.m_height);
    doc.m_modified = 1;
    return 1;
}

// Because both ends belong to it, a single pixel has left equal to right, and {0, 0, -1, -1} can
// stand for an empty rectangle.
struct Rect {
    int32_t left, top, right, bottom;  // inclusive
    bool Empty() const { return left > right || top > bottom; }
};

// Rectangles that do not meet come out with left past right or top past bottom, which Empty
// reports: columns 0..9 and 20..29 give left = 20 and right = 9.
Rect Intersect(const Rect& a, const Rect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// A width or height of 0 gives an empty rectangle, since the far end then lies one before the near
// one.
Rect PlaneRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    return {x, y, x + w - 1, y + h - 1};
}

}  // namespace

int RotatePlaneRight(ImageBGRA16& image) { return TurnRecord(image, Turn::kRight); }
int RotatePlaneRightGray8(Gray8& plane) { return TurnRecord(plane, Turn::kRight); }
int RotatePlaneLeft(ImageBGRA16& image) { return TurnRecord(image, Turn::kLeft); }
int RotatePlaneLeftGray8(Gray8& plane) { return TurnRecord(plane, Turn::kLeft); }
// The flag picks what is reversed: true the columns within each row, false the order of the rows.
int FlipPlaneHorizontal(ImageBGRA16& image) { return MirrorRecord(image, true); }
int FlipPlaneHorizontalGray8(Gray8& plane) { return MirrorRecord(plane, true); }
int FlipPlaneVertical(ImageBGRA16& image) { return MirrorRecord(image, false); }
int FlipPlaneVerticalGray8(Gray8& plane) { return MirrorRecord(plane, false); }

int CropImageBGRA16(ImageBGRA16& image, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return CropRecord(image, left, top, right, bottom);
}

int CropGray8(Gray8& plane, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return CropRecord(plane, left, top, right, bottom);
}

int RotateDocumentRight(CBVDoc& doc) { return TurnOrMirrorDocument(doc, DocOp::kRight); }
int RotateDocumentLeft(CBVDoc& doc) { return TurnOrMirrorDocument(doc, DocOp::kLeft); }
int FlipDocumentHorizontal(CBVDoc& doc) { return TurnOrMirrorDocument(doc, DocOp::kHorizontal); }
int FlipDocumentVertical(CBVDoc& doc) { return TurnOrMirrorDocument(doc, DocOp::kVertical); }

// crop and part are rectangles on the canvas, while CropImageBGRA16 and CropGray8 take plane
// coordinates, so the offset of a layer or mask is subtracted before its plane is cut.
int CropDocument(CBVDoc& doc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    std::lock_guard lock(doc.m_lock);
    // The corners are put in order before clipping, because Intersect would turn an unordered
    // rectangle into an empty one.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // A rectangle reaching past the canvas would leave a canvas larger than
    // the bottom layer; only the part on the canvas is cropped to.
    const Rect crop = Intersect({left, top, right, bottom}, {0, 0, doc.m_width - 1, doc.m_height - 1});
    if (crop.Empty()) return 0;
    // A crop to the whole canvas is answered as done without setting m_modified, and layers that
    // overhang the canvas are not cut.
    if (crop.left == 0 && crop.top == 0 && crop.right == doc.m_width - 1 && crop.bottom == doc.m_height - 1)
        return 1;

    auto layerPart = [&crop](const CBVLayer& layer) {
        // A layer without pixels counts as empty and is dropped along with those outside the
        // rectangle.
        if (!layer.m_pixels.HasPixels()) return Rect{0, 0, -1, -1};
        return Intersect(crop, PlaneRect(layer.m_x, layer.m_y, layer.m_pixels.width, layer.m_pixels.height));
    };
    // Decided before anything changes, so a crop that keeps no layer leaves
    // the document as it was.
    const bool anyKept = std::any_of(doc.m_layers.begin(), doc.m_layers.end(),
                                     [&](const auto& layer) { return !layerPart(*layer).Empty(); });
    if (!anyKept) return 0;

    std::vector<std::unique_ptr<CBVLayer>> kept;
    for (auto& layer : doc.m_layers) {
        const Rect part = layerPart(*layer);
        if (part.Empty()) continue;
        {
            std::lock_guard layerLock(layer->m_lock);
            const bool maskFollows = MaskFollows(*layer);
            // For a layer at x = 10 and crop.left = 25, part.left is 25 and l is 15. A layer at x
            // = 40 keeps its left edge, so l is 0.
            const int32_t l = part.left - layer->m_x, t = part.top - layer->m_y;
            const int32_t r = part.right - layer->m_x, b = part.bottom - layer->m_y;
            if (!CropImageBGRA16(layer->m_pixels, l, t, r, b)) return 0;
            if (maskFollows && !CropGray8(layer->m_mask, l, t, r, b)) return 0;
            // The layer from x = 10 now begins at the new canvas edge, max(10 - 25, 0) = 0,
            // because its overhang has been cut off; the one from x = 40 lands at 15.
            layer->m_x = std::max(layer->m_x - crop.left, 0);
            layer->m_y = std::max(layer->m_y - crop.top, 0);
        }
        kept.push_back(std::move(layer));
    }
    const CBVLayer* active = doc.GetLayer(doc.m_activeLayer);
    int newActive = -1;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].get() == active) newActive = static_cast<int>(i);
    }
    doc.m_layers = std::move(kept);
    // A dropped active layer hands the activity to the top layer left.
    doc.m_activeLayer = newActive >= 0 ? newActive : doc.LayerCount() - 1;

    if (doc.m_selection.HasPixels()) {
        // The selection starts at the canvas origin, so the canvas rectangle fits it without
        // conversion.
        if (!CropGray8(doc.m_selection, crop.left, crop.top, crop.right, crop.bottom)) return 0;
        const int64_t count = int64_t{doc.m_selection.width} * doc.m_selection.height;
        // A selection with no nonzero value left is dropped instead of being kept as an all-zero
        // plane.
        if (std::all_of(doc.m_selection.data, doc.m_selection.data + count, [](uint8_t v) { return v == 0; })) {
            FreeGray8(doc.m_selection);
            doc.m_selection = Gray8{};
        }
    }

    std::vector<std::unique_ptr<DocMask>> keptMasks;
    for (auto& mask : doc.m_masks) {
        const Rect part = mask->plane.HasPixels()
            ? Intersect(crop, PlaneRect(mask->x, mask->y, mask->plane.width, mask->plane.height))
            : Rect{0, 0, -1, -1};
        // A mask without pixels or wholly outside the rectangle is deleted; one that is partly
        // inside is cut and shifted in the same way as a layer.
        if (part.Empty()) {
            DeleteMaskChannel(std::move(mask));
            continue;
        }
        if (!CropGray8(mask->plane, part.left - mask->x, part.top - mask->y, part.right - mask->x,
                       part.bottom - mask->y))
            return 0;
        mask->x = std::max(mask->x - crop.left, 0);
        mask->y = std::max(mask->y - crop.top, 0);
        keptMasks.push_back(std::move(mask));
    }
    doc.m_masks = std::move(keptMasks);

    // The rectangle is inclusive, so columns 25..74 make a canvas 50 pixels wide.
    doc.m_width = crop.right - crop.left + 1;
    doc.m_height = crop.bottom - crop.top + 1;
    doc.m_modified = 1;
    return 1;
}

int MakeQuadPatch(const CropQuad& quad, QuadPatch& patch)
{
    auto length = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        // Widened to double before the subtraction, so corners far apart cannot overflow 32-bit
        // integers.
        const double dx = static_cast<double>(x1) - x0;
        const double dy = static_cast<double>(y1) - y0;
        return std::sqrt(dx * dx + dy * dy);
    };
    const double top = length(quad.topLeftX, quad.topLeftY, quad.topRightX, quad.topRightY);
    const double bottom = length(quad.bottomLeftX, quad.bottomLeftY, quad.bottomRightX, quad.bottomRightY);
    const double left = length(quad.topLeftX, quad.topLeftY, quad.bottomLeftX, quad.bottomLeftY);
    const double right = length(quad.topRightX, quad.topRightY, quad.bottomRightX, quad.bottomRightY);
    // The added half makes the truncating casts below round: edges of 100 and 111 average 105.5,
    // which becomes 106.0 and then 106.
    const double width = (top + bottom) / 2 + 0.5;
    const double height = (left + right) / 2 + 0.5;
    // The half is already included, so a mean of 4.5 passes while 4.4, now 4.9, is refused. The
    // patch is filled only after both size tests, so a refusal leaves it as it was.
    if (!(width >= 5.0) || !(height >= 5.0)) return 0;
    if (width > kMaxImageSide || height > kMaxImageSide) return 0;
    patch.x00 = quad.topLeftX;
    patch.y00 = quad.topLeftY;
    patch.x10 = quad.topRightX;
    patch.y10 = quad.topRightY;
    patch.x01 = quad.bottomLeftX;
    patch.y01 = quad.bottomLeftY;
    patch.x11 = quad.bottomRightX;
    patch.y11 = quad.bottomRightY;
    patch.width = static_cast<int32_t>(width);
    patch.height = static_cast<int32_t>(height);
    return 1;
}

int PerspectiveCropDocument(const CropQuad& quad, QuadPatch& patch, CBVDoc& doc)
{
    // The patch is filled before the document is looked at, so it may hold new values even when a
    // later test makes the call return 0.
    if (!MakeQuadPatch(quad, patch)) return 0;
    std::lock_guard lock(doc.m_lock);
    CBVLayer* layer = doc.GetLayer(doc.m_activeLayer);
    if (!layer) return 0;
    std::lock_guard layerLock(layer->m_lock);
    const ImageBGRA16& source = layer->m_pixels;
    // Each output pixel blends a block of 2 x 2 source pixels, so two columns and two rows must
    // exist.
    if (!source.HasPixels() || source.width < 2 || source.height < 2) return 0;

    const int32_t W = source.width, H = source.height;
    const int32_t outWidth = patch.width, outHeight = patch.height;
    ImageBGRA16 result{};
    if (!CreateImageBGRA16(result, outWidth, outHeight)) return 0;
    ForEach(outHeight, 16, [&](int32_t i) {
        Pixel16* out = result.Row(i);
        // v, like u below, runs from 0 up to but not including 1: the first row lies exactly on
        // the top edge and the last one stops a step short of the bottom edge.
        const double v = static_cast<double>(i) / outHeight;
        for (int32_t j = 0; j < outWidth; ++j) {
            const double u = static_cast<double>(j) / outWidth;
            // Weights of the four corners, which add up to 1: u = 0.25 and v = 0.5 give 0.375,
            // 0.125, 0.375 and 0.125.
            const double a = (1 - u) * (1 - v), b = u * (1 - v), c = (1 - u) * v, d = u * v;
            double sx = a * patch.x00 + b * patch.x10 + c * patch.x01 + d * patch.x11;
            double sy = a * patch.y00 + b * patch.y10 + c * patch.y01 + d * patch.y11;
            // Points left of or above the picture are pulled onto its first column or row, which
            // keeps the indexes below from going negative.
            if (sx < 0) sx = 0;
            if (sy < 0) sy = 0;
            const double fxWhole = std::floor(sx), fyWhole = std::floor(sy);
            const double fx = sx - fxWhole, fy = sy - fyWhole;
            // Far corners beyond the picture take its last 2 x 2 block.
            const int32_t column = static_cast<int32_t>(std::min<double>(fxWhole, W - 2));
            // The limit is applied to the double before the cast, so a very distant point cannot
            // overflow int32_t, and row + 1 is at most H - 1.
            const int32_t row = static_cast<int32_t>(std::min<double>(fyWhole, H - 2));
            const uint32_t leftWeight = static_cast<uint32_t>((1 - fx) * 256);
            // Taken as the remainder so that each pair adds up to exactly 256 and an even colour
            // passes the shift by 8 unchanged. fx = 0.25 gives 192 and 64. The largest sum, 65535
            // * 256, fits in 32 bits.
            const uint32_t rightWeight = 256 - leftWeight;
            const uint32_t topWeight = static_cast<uint32_t>((1 - fy) * 256);
            const uint32_t bottomWeight = 256 - topWeight;
            const Pixel16* upper = source.Row(row) + column;
            const Pixel16* lower = source.Row(row + 1) + column;
            auto mix = [&](uint16_t Pixel16::*channel) {
                const uint32_t t = (upper[0].*channel * leftWeight + upper[1].*channel * rightWeight) >> 8;
                const uint32_t u2 = (lower[0].*channel * leftWeight + lower[1].*channel * rightWeight) >> 8;
                return static_cast<uint16_t>((t * topWeight + u2 * bottomWeight) >> 8);
            };
            // The result is opaque everywhere; the alpha of the source is not read.
            out[j] = Pixel16{mix(&Pixel16::b), mix(&Pixel16::g), mix(&Pixel16::r), 65535};
        }
    });

    // The document has not been changed up to here, which is why the failures above can simply
    // return. source refers to this record, so its pixels must not be read after this call.
    FreeImageBuffer(layer->m_pixels);
    layer->m_pixels = result;
    // The layer's own mask no longer matches its pixels.
    if (layer->m_mask.HasPixels()) {
        FreeGray8(layer->m_mask);
        layer->m_mask = Gray8{};
    }
    doc.m_width = outWidth;
    doc.m_height = outHeight;
    FreeGray8(doc.m_selection);
    doc.m_selection = Gray8{};
    // Each call leaves a null pointer in the list, and clear then removes it.
    for (auto& mask : doc.m_masks) DeleteMaskChannel(std::move(mask));
    doc.m_masks.clear();
    doc.m_modified = 1;
    return 1;
}

int ResizeDocumentCanvas(CBVDoc& doc, int32_t newWidth, int32_t newHeight, int32_t xOffset,
                         int32_t yOffset, uint32_t fillBlueGreen, uint32_t fillRedAlpha)
{
    std::lock_guard lock(doc.m_lock);
    // An unchanged size is answered as done before the offsets and the fill are looked at, so this
    // function cannot be used just to shift the picture.
    if (newWidth == doc.m_width && newHeight == doc.m_height) return 1;
    CBVLayer* bottom = doc.GetLayer(0);
    if (!bottom || !bottom->m_pixels.HasPixels()) return 0;
    if (newWidth <= 0 || newHeight <= 0 || !IsSaneImageSize(newWidth, newHeight)) return 0;
    // The low half of each word is its first channel: fillBlueGreen = 0x8000FFFF gives blue 65535
    // and green 32768.
    const Pixel16 fill{static_cast<uint16_t>(fillBlueGreen & 0xFFFF), static_cast<uint16_t>(fillBlueGreen >> 16),
                       static_cast<uint16_t>(fillRedAlpha & 0xFFFF), static_cast<uint16_t>(fillRedAlpha >> 16)};

    // The old plane's columns that land on the new canvas, as a source range.
    auto placed = [&](int32_t oldWidth, int32_t oldHeight) {
        // The result is in coordinates of the new canvas, and subtracting the offset gives the
        // source position. A plane 100 wide at xOffset = -10 covers -10..89; on a canvas 80 wide
        // that is cut to 0..79 and read from source column 10.
        return Intersect(PlaneRect(xOffset, yOffset, oldWidth, oldHeight), {0, 0, newWidth - 1, newHeight - 1});
    };
    ImageBGRA16 canvas{};
    Gray8 selection{};
    Gray8 bottomMask{};
    auto freeAll = [&] {
        FreeImageBuffer(canvas);
        FreeGray8(selection);
        FreeGray8(bottomMask);
    };
    // All new blocks are made before the document is altered, so when memory runs out it is enough
    // to free them and the old planes stay in use.
    if (!CreateImageBGRA16(canvas, newWidth, newHeight)) return 0;
    const bool hasSelection = doc.m_selection.HasPixels();
    const bool maskFollows = MaskFollows(*bottom);
    if ((hasSelection && !CreateGray8(selection, newWidth, newHeight)) ||
        (maskFollows && !CreateGray8(bottomMask, newWidth, newHeight))) {
        freeAll();
        return 0;
    }

    const ImageBGRA16& old = bottom->m_pixels;
    const Rect inside = placed(old.width, old.height);
    ForEach(newHeight, 64, [&](int32_t i) {
        Pixel16* out = canvas.Row(i);
        // The whole row gets the fill first and the old pixels are then copied over it; the other
        // order would erase them.
        std::fill(out, out + newWidth, fill);
        if (hasSelection) std::memset(selection.Row(i), 0, static_cast<size_t>(newWidth));
        if (maskFollows) std::memset(bottomMask.Row(i), 0, static_cast<size_t>(newWidth));
        // Rows that the old picture does not reach keep the plain fill. The return ends the work
        // on this row only.
        if (inside.Empty() || i < inside.top || i > inside.bottom) return;
        const int32_t count = inside.right - inside.left + 1;
        const int32_t sourceRow = i - yOffset, sourceColumn = inside.left - xOffset;
        std::memcpy(out + inside.left, old.Row(sourceRow) + sourceColumn, sizeof(Pixel16) * static_cast<size_t>(count));
        if (maskFollows)
            std::memcpy(bottomMask.Row(i) + inside.left, bottom->m_mask.Row(sourceRow) + sourceColumn,
                        static_cast<size_t>(count));
    });
    if (hasSelection) {
        const Rect part = placed(doc.m_selection.width, doc.m_selection.height);
        // Empty is part of the condition because an intersection can have rows but no columns; its
        // negative width would become a huge size_t in the copy.
        for (int32_t i = part.top; !part.Empty() && i <= part.bottom; ++i) {
            std::memcpy(selection.Row(i) + part.left, doc.m_selection.Row(i - yOffset) + (part.left - xOffset),
                        static_cast<size_t>(part.right - part.left + 1));
        }
        FreeGray8(doc.m_selection);
        doc.m_selection = selection;
    }
    {
        // old refers to bottom->m_pixels, so all copying from it has to be finished before this
        // block frees it.
        std::lock_guard layerLock(bottom->m_lock);
        FreeImageBuffer(bottom->m_pixels);
        bottom->m_pixels = canvas;
        if (maskFollows) {
            FreeGray8(bottom->m_mask);
            bottom->m_mask = bottomMask;
        }
    }
    // Upper layers and masks are only moved. Their planes are neither padded nor cut, and may end
    // up partly or wholly off the new canvas.
    for (size_t i = 1; i < doc.m_layers.size(); ++i) {
        doc.m_layers[i]->m_x += xOffset;
        doc.m_layers[i]->m_y += yOffset;
    }
    for (auto& mask : doc.m_masks) {
        mask->x += xOffset;
        mask->y += yOffset;
    }
    doc.m_width = newWidth;
    doc.m_height = newHeight;
    doc.m_modified = 1;
    return 1;
}
