/*
 * Shapes, text and copies are shifted by the origin, clipped to the viewport and written through
 * the surface or straight through bits_. Area operations such as rect() and blitInView() end in
 * touched(), which raises the modification count and refreshes the collision mask for that area.
 * Single pixels and line() raise the count between lock() and unlock() instead, and the outermost
 * unlock() refreshes the mask if the count moved. Opaque spans for masked blits are tied to the
 * same count, so code that changes pixels without raising it has to drop them itself. The Fast
 * pixel methods skip origin, viewport and locking and check only the bounds.
 */
#include "graphics/Canvas.h"

#include "graphics/Font.h"
#include "runtime/HandleTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace trevok {

namespace {
// Coordinates and sizes far beyond any surface are pulled in to a range
// where sums cannot overflow; what lands on a surface is the same.
constexpr int32_t kFar = 1 << 29;
// Used for sizes and source positions. A near() value added to an at() value reaches at most 3 *
// 2^29, which still fits in 32 bits.
int32_t near(int32_t v) { return std::clamp(v, -kFar, kFar); }
// A position plus an offset (origin, handle), pulled in the same way.
int32_t at(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -2 * int64_t{kFar}, 2 * int64_t{kFar}));
}
}  // namespace

// Members are initialised in the order the class declares them. surface_ comes before everything
// read from it, since the parameter is empty after the move, and format_ comes before the native
// colours. maskWords_ rounds up: a width of 33 needs 2 words per row.
Canvas::Canvas(std::shared_ptr<Surface> surface, int32_t flags, GraphicsDevice* device, Font* font,
               uint32_t handle)
    : handle_(handle != 0 ? handle : detail::nextHandleValue()),
      flags_(flags),
      device_(device),
      surface_(std::move(surface)),
      pitch_(surface_->pitch()),
      bits_(surface_->bits()),
      maskWords_((surface_->width() + 31) / 32),
      bounds_{0, 0, surface_->width(), surface_->height()},
      format_(surface_->format()),
      font_(font),
      viewport_(bounds_),
      maskColor_(format_.toNative(0)),
      color_(format_.toNative(0xFFFFFFFFu)),
      clsColor_(format_.toNative(0xFF000000u)) {}

// Plain memory cannot be lost and needs no unlocking; the surface goes with
// its last canvas.
Canvas::~Canvas() = default;

// Only the pixels change hands. Size and format stay with each canvas, so both surfaces must agree
// in them. Neither modification count moves, hence the explicit forget() calls.
void Canvas::swapSurface(Canvas& other) {
    std::swap(surface_, other.surface_);
    spans_.forget();
    other.spans_.forget();
    // Set before the mask refresh: if the canvas is already locked, the nested lock() there does
    // not fetch bits_ again.
    bits_ = surface_->bits();
    other.bits_ = other.surface_->bits();
    if (hasCollisionMask()) refreshMask(bounds_);
    if (other.hasCollisionMask()) other.refreshMask(other.bounds_);
}

// ---- locking ---------------------------------------------------------------

void Canvas::lock() {
    // Locks nest, and only the outermost one fetches the surface's memory and notes the count that
    // unlock() compares against.
    if (lockCount_++ == 0) {
        pitch_ = surface_->pitch();
        bits_ = surface_->bits();
        lockModCount_ = modCount();
    }
}

void Canvas::unlock() {
    // An unlock without a matching lock is ignored, so the count cannot go negative.
    if (lockCount_ == 0) return;
    if (lockCount_ == 1) {
        // Clear the count first: the refresh below locks again.
        lockCount_ = 0;
        // One refresh covers all pixel writes made under the lock. The nested unlock() inside
        // refreshMask() finds the count unchanged, so this does not recurse further.
        if (modCount() != lockModCount_ && hasCollisionMask()) refreshMask(bounds_);
        return;
    }
    --lockCount_;
}

// ---- state -----------------------------------------------------------------

void Canvas::setColor(uint32_t argb) {
    // The colour is kept in two forms: native for surface fills, ARGB for format_.write(). Alpha
    // is forced to opaque in both.
    colorARGB_ = argb | 0xFF000000u;
    color_ = format_.toNative(colorARGB_);
}

void Canvas::setClsColor(uint32_t argb) { clsColor_ = format_.toNative(argb | 0xFF000000u); }

// Alpha goes in as given here, unlike in the two setters above.
void Canvas::setMaskColor(uint32_t argb) { maskColor_ = format_.toNative(argb); }

// The viewport is in canvas coordinates; the origin is not added. Clipping it to the bounds is
// what lets the drawing code write anywhere inside it without a further bounds check. On a canvas
// 640 wide, x = 600 with width = 100 leaves columns 600 to 639.
void Canvas::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    Rect wanted{x, y, static_cast<int32_t>(int64_t{x} + width),
                static_cast<int32_t>(int64_t{y} + height)};
    // A right or bottom edge past INT32_MAX gives an empty viewport: x = 2000000000 with width =
    // 1000000000 does not fit.
    if (int64_t{x} + width > INT32_MAX || int64_t{y} + height > INT32_MAX) wanted = Rect{};
    Rect clipped = wanted.intersect(bounds_);
    viewport_ = clipped.empty() ? Rect{} : clipped;
}

// ---- primitives ------------------------------------------------------------

void Canvas::touched(const Rect& r) {
    bump();
    if (hasCollisionMask()) refreshMask(r);
}

// Leaves the count and the mask alone, so a caller can fill several pieces and call touched()
// once.
void Canvas::fillClipped(const Rect& r, uint32_t native) {
    Rect clipped = r.intersect(viewport_);
    if (!clipped.empty()) surface_->fill(clipped, native);
}

void Canvas::cls() {
    surface_->fill(viewport_, clsColor_);
    touched(viewport_);
}

void Canvas::plot(int32_t x, int32_t y) {
    x = at(int64_t{x} + originX_);
    y = at(int64_t{y} + originY_);
    // A single pixel is either wholly inside the viewport or outside it, so the fill needs no
    // clipped copy.
    Rect r{x, y, x + 1, y + 1};
    if (r.intersect(viewport_).empty()) return;
    surface_->fill(r, color_);
    touched(r);
}

void Canvas::rect(int32_t x, int32_t y, int32_t width, int32_t height, bool solid) {
    width = near(width), height = near(height);
    const int32_t left = at(int64_t{x} + originX_), top = at(int64_t{y} + originY_);
    const Rect whole{left, top, left + width, top + height};
    const Rect clipped = whole.intersect(viewport_);
    if (clipped.empty()) return;
    if (solid) {
        surface_->fill(clipped, color_);
    } else {
        // The edges come from the unclipped rectangle, so no false border appears where the
        // viewport cuts it. With left = -5 and width = 20 the left edge is dropped and the right
        // edge is drawn in column 14.
        const auto [l, t, r, b] = whole;
        fillClipped(Rect{l, t, r, t + 1}, color_);
        fillClipped(Rect{l, t, l + 1, b}, color_);
        fillClipped(Rect{r - 1, t, r, b}, color_);
        fillClipped(Rect{l, b - 1, r, b}, color_);
    }
    touched(clipped);
}

namespace {
// Bits 1 and 2 mean below and above the clip rectangle, 4 and 8 right and left of it. For a clip
// of 640 by 480, the point (700, -3) gives 2 | 4 = 6.
int32_t outcode(int64_t x, int64_t y, const Rect& clip) {
    int32_t code = 0;
    if (y > clip.bottom - 1) code = 1;
    else if (y < clip.top) code = 2;
    if (x > clip.right - 1) code |= 4;
    else if (x < clip.left) code |= 8;
    return code;
}
}  // namespace

void Canvas::line(int32_t ix1, int32_t iy1, int32_t ix2, int32_t iy2) {
    // Clipping works in 64 bits so far-away end points cannot overflow.
    int64_t x1 = int64_t{ix1} + originX_, y1 = int64_t{iy1} + originY_;
    int64_t x2 = int64_t{ix2} + originX_, y2 = int64_t{iy2} + originY_;
    const int64_t xmin = viewport_.left, ymin = viewport_.top;
    const int64_t xmax = viewport_.right - 1, ymax = viewport_.bottom - 1;
    // Each pass moves one outside end point onto a viewport edge until both are inside. With the
    // left edge at 0, a line from (-10, 0) to (10, 20) has its start moved to (0, 10).
    for (;;) {
        int32_t c1 = outcode(x1, y1, viewport_), c2 = outcode(x2, y2, viewport_);
        if (c1 == 0 && c2 == 0) break;
        // Both ends lie beyond the same side, so nothing is visible. Past this test the ends
        // differ in the coordinate being clipped, so the divisions below never divide by zero.
        if (c1 & c2) return;
        const int32_t code = c1 ? c1 : c2;
        int64_t x = 0, y = 0;
        if (code & 1 || code & 2) {
            y = (code & 1) ? ymax : ymin;
            x = x1 + (y - y1) * (x2 - x1) / (y2 - y1);
        } else {
            x = (code & 4) ? xmax : xmin;
            y = y1 + (x - x1) * (y2 - y1) / (x2 - x1);
        }
        if (c1) x1 = x, y1 = y;
        else x2 = x, y2 = y;
    }
    const int32_t dx = static_cast<int32_t>(x2 - x1), dy = static_cast<int32_t>(y2 - y1);
    int32_t x = static_cast<int32_t>(x1), y = static_cast<int32_t>(y1);
    if (dx == 0 && dy == 0) {
        // The origin is already in x and y, so this must not go through setPixel(), which would
        // add it again.
        setPixelInViewport(x, y, colorARGB_);
        return;
    }
    // Fetches bits_ and pitch_ for pixel(), and puts off the mask refresh until the whole line is
    // drawn.
    lock();
    const int32_t sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
    const int32_t adx = std::abs(dx), ady = std::abs(dy);
    const auto write = format_.write;
    if (adx > ady) {
        // The error term starts at -adx and steps y when it reaches 0. For dx = 4, dy = 2 the
        // pixels are (0,0), (1,1), (2,1), (3,2), (4,2); both ends are drawn.
        int32_t e = -adx;
        for (int32_t n = 0; n <= adx; ++n) {
            write(format_, pixel(x, y), colorARGB_);
            bump();
            x += sx;
            e += 2 * ady;
            if (e >= 0) y += sy, e -= 2 * adx;
        }
    } else {
        // The same walk with the axes exchanged. Exact diagonals come here too and step x on every
        // row.
        int32_t e = -ady;
        for (int32_t n = 0; n <= ady; ++n) {
            write(format_, pixel(x, y), colorARGB_);
            bump();
            y += sy;
            e += 2 * adx;
            if (e >= 0) x += sx, e -= 2 * ady;
        }
    }
    unlock();
}

void Canvas::oval(int32_t x, int32_t y, int32_t width, int32_t height, bool solid) {
    width = near(width), height = near(height);
    const int32_t left = at(int64_t{x} + originX_), top = at(int64_t{y} + originY_);
    const Rect whole{left, top, left + width, top + height};
    const Rect r = whole.intersect(viewport_);
    // Also turns away a height of 0 before the division for ratio.
    if (r.empty()) return;
    // Single precision throughout, as the spans were always computed.
    const float yr = static_cast<float>(height) * 0.5f;
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    const float xc = static_cast<float>(whole.left) + static_cast<float>(width) * 0.5f + 0.5f;
    const float yc = static_cast<float>(whole.top) + yr - 0.5f;
    const float yr2 = yr * yr;
    // Gives the columns of row j as left up to but not including right. For a 4 by 4 oval at 0,0,
    // row 0 gives 1 to 3 and row 1 gives 0 to 4. The max() keeps sqrt() from a negative argument.
    auto span = [&](int32_t j, int32_t& left, int32_t& right) {
        const float d = static_cast<float>(j) - yc;
        const float half = std::sqrt(std::max(0.0f, yr2 - d * d)) * ratio;
        left = static_cast<int32_t>(std::floor(xc - half));
        right = static_cast<int32_t>(std::floor(xc + half));
    };
    if (solid) {
        for (int32_t j = r.top; j < r.bottom; ++j) {
            int32_t left, right;
            span(j, left, right);
            if (right > left && left < viewport_.right && right > viewport_.left)
                surface_->fill(Rect{std::max(left, viewport_.left), j,
                                    std::min(right, viewport_.right), j + 1},
                               color_);
        }
    } else {
        const int32_t mid = static_cast<int32_t>(std::floor(yc));
        const int32_t start = static_cast<int32_t>(xc);
        // Each row reaches from its own edge to the edge of the row before it, at least one pixel
        // wide, so flat parts of the outline have no gaps.
        auto edgeSpans = [&](int32_t j, int32_t& prevLeft, int32_t& prevRight) {
            int32_t left, right;
            span(j, left, right);
            fillClipped(
                prevLeft <= left ? Rect{left, j, left + 1, j + 1} : Rect{left, j, prevLeft, j + 1},
                color_);
            fillClipped(prevRight >= right ? Rect{right - 1, j, right, j + 1}
                                           : Rect{prevRight, j, right, j + 1},
                        color_);
            prevLeft = left;
            prevRight = right;
        };
        int32_t prevLeft = start, prevRight = start;
        // When the top is cut off, the walk starts one row above the visible part. That row is
        // clipped away but supplies the previous edges; without it the first visible row would be
        // filled out from the centre.
        for (int32_t j = whole.top < r.top ? r.top - 1 : r.top; j <= mid; ++j)
            edgeSpans(j, prevLeft, prevRight);
        prevLeft = prevRight = start;
        // The lower half is walked upwards from the bottom, with the same extra row when the
        // bottom is cut off.
        for (int32_t j = whole.bottom > r.bottom ? r.bottom : r.bottom - 1; j > mid; --j)
            edgeSpans(j, prevLeft, prevRight);
    }
    touched(r);
}

bool Canvas::blitInView(int32_t x, int32_t y, Canvas& src, int32_t sx, int32_t sy, int32_t width,
                        int32_t height, bool solid) {
    sx = near(sx), sy = near(sy), width = near(width), height = near(height);
    Rect d{at(int64_t{x} + originX_ - src.handleX_), at(int64_t{y} + originY_ - src.handleY_), 0,
           0};
    d.right = d.left + width;
    d.bottom = d.top + height;
    Rect s{sx, sy, sx + width, sy + height};
    // Each side pulled in moves the same side of the other rectangle.
    auto clipPair = [](Rect& a, Rect& b, const Rect& to) {
        if (a.empty() || a.intersect(to).empty()) return false;
        if (a.left < to.left) b.left += to.left - a.left, a.left = to.left;
        if (a.top < to.top) b.top += to.top - a.top, a.top = to.top;
        if (a.right > to.right) b.right -= a.right - to.right, a.right = to.right;
        if (a.bottom > to.bottom) b.bottom -= a.bottom - to.bottom, a.bottom = to.bottom;
        return !a.empty();
    };
    // Both rectangles keep equal sizes. A 32-wide copy to column -10 becomes source 10 to 32 and
    // destination 0 to 22; a source only 16 wide then cuts them to 10 to 16 and 0 to 6.
    if (!clipPair(d, s, viewport_) || !clipPair(s, d, src.bounds_)) return false;
    const uint32_t key = src.maskColor_;
    if (src.format_.sameLayout(format_)) {
        // Spans serve masked copies between different canvases. Otherwise copyFrom() does the
        // work, with a null key for a solid copy.
        const OpaqueSpans* spans = solid || &src == this ? nullptr : src.opaqueSpans();
        if (spans) spans->copy(*src.surface_, s, *surface_, d.left, d.top);
        else
            surface_->copyFrom(*src.surface_, s.left, s.top, s.width(), s.height(), d.left, d.top,
                               solid ? nullptr : &key);
    } else {
        // Canvases of one display share a format; a foreign one converts.
        for (int32_t row = 0; row < s.height(); ++row)
            for (int32_t col = 0; col < s.width(); ++col) {
                const uint8_t* from = src.surface_->pixelAt(s.left + col, s.top + row);
                if (!solid && src.format_.loadNative(from) == key) continue;
                format_.write(format_, surface_->pixelAt(d.left + col, d.top + row),
                              src.format_.read(src.format_, from));
            }
    }
    touched(d);
    // True means the clipped rectangle was not empty, even if every pixel in it had the mask
    // colour.
    return true;
}

// Spans follow this canvas's modification count, so they are kept only for
// a surface no other canvas can draw into (the two buffers of a one-page
// display share theirs).
const OpaqueSpans* Canvas::opaqueSpans() {
    if (surface_.use_count() != 1) return nullptr;
    return spans_.forBlit(*surface_, maskColor_, modCount());
}

void Canvas::tile(Canvas& src, int32_t x, int32_t y, bool solid) {
    const int64_t w = src.width(), h = src.height();
    // The position at which blit() would put a tile's corner exactly on the viewport's corner,
    // with origin and handle undone.
    const int64_t bx = int64_t{viewport_.left} - originX_ + src.handleX_;
    const int64_t by = int64_t{viewport_.top} - originY_ + src.handleY_;
    // The offset into a tile: w (not 0) when -d is a multiple of w.
    auto offset = [](int64_t d, int64_t size) { return d >= 0 ? d % size : size - (-d) % size; };
    // For w = 32 a distance of 70 gives 6, -10 gives 22 and -64 gives 32. Starting the loops one
    // tile early therefore covers the left and top edges in each case.
    const int64_t offX = offset(x - bx, w), offY = offset(y - by, h);
    for (int64_t ty = -h; ty < viewport_.height(); ty += h)
        for (int64_t tx = -w; tx < viewport_.width(); tx += w)
            blit(static_cast<int32_t>(bx + offX + tx), static_cast<int32_t>(by + offY + ty), src, 0,
                 0, src.width(), src.height(), solid);
}

// ---- text ------------------------------------------------------------------

void Canvas::text(int32_t x, int32_t y, std::string_view s) {
    if (!font_) return;
    Font& font = *font_;
    const int64_t ty = int64_t{y} + originY_;
    if (ty >= viewport_.bottom || ty + font.height() <= viewport_.top) return;
    int64_t tx = int64_t{x} + originX_;
    if (tx >= viewport_.right) return;
    // Skip what ends left of the viewport; keep up to the first character
    // that crosses its right edge (the copy clips that one).
    size_t first = 0;
    while (first < s.size() && tx + font.charWidth(s[first]) <= viewport_.left) {
        const int32_t width = font.charWidth(s[first++]);
        tx += width;
        // renderText() is given x without the origin, so x moves along with tx. With 8-pixel
        // characters at -20 and the viewport at 0, two are skipped and x becomes -4.
        x += width;
    }
    size_t end = first;
    while (end < s.size() && tx < viewport_.right) tx += font.charWidth(s[end++]);
    if (end > first) font.renderText(*this, colorRGB(), x, y, s.substr(first, end - first));
}

// ---- pixels ----------------------------------------------------------------

uint32_t Canvas::getPixel(int32_t x, int32_t y) {
    x = at(int64_t{x} + originX_);
    y = at(int64_t{y} + originY_);
    // Outside the viewport the answer is the mask colour, whereas getPixelFast() gives 0 outside
    // the canvas.
    if (!viewport_.contains(x, y)) return maskRGB();
    lock();
    uint32_t argb = format_.read(format_, pixel(x, y));
    unlock();
    return argb;
}

void Canvas::setPixel(int32_t x, int32_t y, uint32_t argb) {
    setPixelInViewport(at(int64_t{x} + originX_), at(int64_t{y} + originY_), argb);
}

// Takes canvas coordinates with the origin already added. Under an outer lock() the mask refresh
// waits for that lock's end; otherwise each call with a mask present refreshes all of it.
void Canvas::setPixelInViewport(int32_t x, int32_t y, uint32_t argb) {
    if (!viewport_.contains(x, y)) return;
    lock();
    format_.write(format_, pixel(x, y), argb);
    bump();
    unlock();
}

// Reads through the bits_ and pitch_ last fetched, without locking.
uint32_t Canvas::getPixelFast(int32_t x, int32_t y) {
    if (!bounds_.contains(x, y)) return 0;
    return format_.read(format_, pixel(x, y));
}

void Canvas::setPixelFast(int32_t x, int32_t y, uint32_t argb) {
    if (!bounds_.contains(x, y)) return;
    format_.write(format_, pixel(x, y), argb);
    // Drops the spans, and within a lock tells unlock() that the mask needs refreshing.
    bump();
}

void Canvas::copyPixel(int32_t x, int32_t y, Canvas& src, int32_t sx, int32_t sy) {
    x = at(int64_t{x} + originX_);
    y = at(int64_t{y} + originY_);
    sx = at(int64_t{sx} + src.originX_);
    sy = at(int64_t{sy} + src.originY_);
    if (!viewport_.contains(x, y) || !src.viewport_.contains(sx, sy)) return;
    // Source and destination may be the same canvas, since the locks nest.
    lock();
    src.lock();
    copyPixelFast(x, y, src, sx, sy);
    src.unlock();
    unlock();
}

void Canvas::copyPixelFast(int32_t x, int32_t y, Canvas& src, int32_t sx, int32_t sy) {
    if (!bounds_.contains(x, y)) return;
    if (!src.bounds_.contains(sx, sy)) return;
    const uint8_t* from = src.pixel(sx, sy);
    // With equal layouts the native value moves unchanged; otherwise it goes through ARGB.
    if (src.format_.sameLayout(format_)) format_.storeNative(pixel(x, y), format_.loadNative(from));
    else format_.write(format_, pixel(x, y), src.format_.read(src.format_, from));
    // The copy leaves the count alone (a flip shows nothing new), so the
    // spans cannot tell by it.
    spans_.forget();
}

}  // namespace trevok
