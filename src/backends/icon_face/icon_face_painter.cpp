#include "backends/icon_face/icon_face_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

namespace {

constexpr std::uint32_t kBacking = 0xFF1B1F24;  // the disc and the track
constexpr std::uint32_t kRim = 0xFFFFF4E6;      // the mark's own light contour
constexpr std::uint32_t kDigit = 0xFFFFFFFF;
constexpr std::uint32_t kProgress = 0xFF51CF66;
constexpr std::uint32_t kGoal = 0xFFFCC419;

// Sub-samples per pixel side: the edges of discs and the star come out smooth and, being
// computed, the same on every system.
constexpr int kSamples = 8;

// A digit of a pixel font: `rows` of `width` dots, '#' set.
struct Font {
    int width;
    int height;
    std::array<std::array<const char*, 7>, 10> digits;
};

constexpr Font kSmallFont{3,
                          5,
                          {{
                              {"###", "#.#", "#.#", "#.#", "###"},
                              {".#.", "##.", ".#.", ".#.", "###"},
                              {"###", "..#", "###", "#..", "###"},
                              {"###", "..#", ".##", "..#", "###"},
                              {"#.#", "#.#", "###", "..#", "..#"},
                              {"###", "#..", "###", "..#", "###"},
                              {"###", "#..", "###", "#.#", "###"},
                              {"###", "..#", "..#", ".#.", ".#."},
                              {"###", "#.#", "###", "#.#", "###"},
                              {"###", "#.#", "###", "..#", "###"},
                          }}};

constexpr Font kLargeFont{5,
                          7,
                          {{
                              {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
                              {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
                              {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
                              {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
                              {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
                              {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
                              {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
                              {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
                              {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
                              {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
                          }}};

// The font and the whole multiple its dots are drawn at for an icon of `side` pixels:
// the tallest digits within about a third of the side.
struct Lettering {
    const Font* font;
    int scale;
    int height() const { return font->height * scale; }
    int width() const { return font->width * scale; }
};

Lettering letteringFor(int side) {
    const double tallest = side * 0.31 + 0.5;
    Lettering best{&kSmallFont, 1};
    for (const Font* font : {&kSmallFont, &kLargeFont}) {
        for (int scale = 1; font->height * scale <= tallest; ++scale) {
            if (font->height * scale >= best.height()) {
                best = {font, scale};
            }
        }
    }
    return best;
}

class Canvas {
public:
    Canvas(std::uint32_t* pixels, int side, int stride)
        : m_pixels(pixels), m_side(side), m_stride(stride) {}

    int side() const { return m_side; }

    // `colour` over the pixel at (x, y), covering `coverage` (0 to 1) of it.
    void blend(int x, int y, std::uint32_t colour, double coverage) {
        if (x < 0 || y < 0 || x >= m_side || y >= m_side || coverage <= 0) {
            return;
        }
        std::uint32_t& pixel = m_pixels[static_cast<std::ptrdiff_t>(y) * m_stride + x];
        const double sa = ((colour >> 24) & 0xFF) / 255.0 * std::min(coverage, 1.0);
        const double da = ((pixel >> 24) & 0xFF) / 255.0;
        const double oa = sa + da * (1 - sa);
        if (oa <= 0) {
            pixel = 0;
            return;
        }
        std::uint32_t out = static_cast<std::uint32_t>(std::lround(oa * 255)) << 24;
        for (int shift : {16, 8, 0}) {
            const double sc = ((colour >> shift) & 0xFF) / 255.0;
            const double dc = ((pixel >> shift) & 0xFF) / 255.0;
            const double oc = (sc * sa + dc * da * (1 - sa)) / oa;
            out |= static_cast<std::uint32_t>(std::lround(std::clamp(oc, 0.0, 1.0) * 255)) << shift;
        }
        pixel = out;
    }

    // Whole pixels, no edge to soften.
    void fillRect(int x0, int y0, int x1, int y1, std::uint32_t colour) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                blend(x, y, colour, 1);
            }
        }
    }

    // Every pixel of the box [x0, x1) × [y0, y1) covered as far as `inside` says of its
    // sub-samples.
    template <typename Inside>
    void fillShape(int x0, int y0, int x1, int y1, std::uint32_t colour, const Inside& inside) {
        for (int y = std::max(y0, 0); y < std::min(y1, m_side); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, m_side); ++x) {
                int hits = 0;
                for (int j = 0; j < kSamples; ++j) {
                    for (int i = 0; i < kSamples; ++i) {
                        hits += inside(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples) ? 1 : 0;
                    }
                }
                blend(x, y, colour, static_cast<double>(hits) / (kSamples * kSamples));
            }
        }
    }

    // The box [x0, x1) × [y0, y1) with its ends rounded by half its height: a disc when it
    // is square, a pill when it is wider.
    void fillPill(double x0, double y0, double x1, double y1, std::uint32_t colour) {
        const double r = (y1 - y0) / 2;
        const double cy = (y0 + y1) / 2;
        fillShape(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                  static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1)), colour,
                  [=](double x, double y) {
                      const double cx = std::clamp(x, x0 + r, x1 - r);
                      return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
                  });
    }

private:
    std::uint32_t* m_pixels;
    int m_side;
    int m_stride;
};

// The light rim `rim` pixels wide around it and the dark pill inside, at whole pixels.
void disc(Canvas& canvas, int x0, int y0, int width, int height, int rim) {
    canvas.fillPill(x0 - rim, y0 - rim, x0 + width + rim, y0 + height + rim, kRim);
    canvas.fillPill(x0, y0, x0 + width, y0 + height, kBacking);
}

int rimFor(int side) {
    return std::max(1, side / 16);
}

void paintDigits(Canvas& canvas, const std::string& digits, const Lettering& lettering, int x,
                 int y) {
    for (char digit : digits) {
        const Font& font = *lettering.font;
        const auto& rows = font.digits[static_cast<std::size_t>(digit - '0')];
        for (int row = 0; row < font.height; ++row) {
            for (int column = 0; column < font.width; ++column) {
                if (rows[static_cast<std::size_t>(row)][column] == '#') {
                    const int px = x + column * lettering.scale;
                    const int py = y + row * lettering.scale;
                    canvas.fillRect(px, py, px + lettering.scale, py + lettering.scale, kDigit);
                }
            }
        }
        x += lettering.width() + lettering.scale;
    }
}

// The dark disc's size around digits of `lettering`: padding above and below of about a
// third of their height, and as much each side, so that one digit sits in a disc and
// two in a pill. Every measure is whole, so the dots fall on whole pixels.
struct Badge {
    int width;
    int height;
    int padding;
};

Badge badgeFor(const Lettering& lettering, int textWidth) {
    const int padding = std::max(2, static_cast<int>(std::lround(lettering.height() * 0.3)));
    const int height = lettering.height() + 2 * padding;
    // Digits and disc share their parity (see letteringFor), so the digits sit centred.
    return {std::max(height, textWidth + 2 * padding), height, padding};
}

void paintOpenCount(Canvas& canvas, int count) {
    const int side = canvas.side();
    const int rim = rimFor(side);
    const Lettering lettering = letteringFor(side);
    const std::string digits = std::to_string(std::clamp(count, 0, 99));
    const int textWidth =
        static_cast<int>(digits.size()) * (lettering.width() + lettering.scale) - lettering.scale;
    const Badge badge = badgeFor(lettering, textWidth);
    const int x0 = side - rim - badge.width;
    const int y0 = side - rim - badge.height;
    disc(canvas, x0, y0, badge.width, badge.height, rim);
    paintDigits(canvas, digits, lettering, x0 + (badge.width - textWidth) / 2, y0 + badge.padding);
}

// Whether (x, y) lies in a five-pointed star about (cx, cy), its points `outer` from it,
// one pointing up.
bool insideStar(double x, double y, double cx, double cy, double outer) {
    constexpr double pi = 3.14159265358979323846;
    const double inner = outer * 0.45;
    std::array<std::pair<double, double>, 10> corners{};
    for (int i = 0; i < 10; ++i) {
        const double angle = -pi / 2 + i * pi / 5;
        const double r = i % 2 == 0 ? outer : inner;
        corners[static_cast<std::size_t>(i)] = {cx + r * std::cos(angle), cy + r * std::sin(angle)};
    }
    bool inside = false;
    for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const auto [xi, yi] = corners[i];
        const auto [xj, yj] = corners[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

void paintProgress(Canvas& canvas, int perMille, bool goalReached) {
    const int side = canvas.side();
    const int rim = rimFor(side);
    const int thickness = std::max(3, (side * 3 + 8) / 16);
    const int top = side - thickness - 2 * rim;
    canvas.fillRect(0, top, side, side, kRim);
    const int x0 = rim;
    const int x1 = side - rim;
    const int y0 = top + rim;
    const int y1 = side - rim;
    canvas.fillRect(x0, y0, x1, y1, kBacking);
    // The fill ends within a pixel, that pixel covered as far as it reaches.
    const double reach = (x1 - x0) * std::clamp(perMille, 0, 1000) / 1000.0;
    const int whole = static_cast<int>(reach);
    const std::uint32_t colour = goalReached ? kGoal : kProgress;
    canvas.fillRect(x0, y0, x0 + whole, y1, colour);
    if (whole < x1 - x0) {
        for (int y = y0; y < y1; ++y) {
            canvas.blend(x0 + whole, y, colour, reach - whole);
        }
    }
    if (!goalReached) {
        return;
    }
    // The star's disc, the size of a digit's, in the corner the bar leaves free.
    const Badge badge = badgeFor(letteringFor(side), 0);
    const int bx = side - rim - badge.width;
    const int by = rim;
    disc(canvas, bx, by, badge.width, badge.height, rim);
    const double cx = bx + badge.width / 2.0;
    const double cy = by + badge.height / 2.0 + badge.height * 0.04;
    const double outer = badge.height * 0.42;
    canvas.fillShape(bx, by, bx + badge.width, by + badge.height, kGoal,
                     [=](double x, double y) { return insideStar(x, y, cx, cy, outer); });
}

}  // namespace

void PaintIconFace(const IconFace& face, std::uint32_t* pixels, int side, int stride) {
    if (pixels == nullptr || side <= 0) {
        return;
    }
    Canvas canvas(pixels, side, stride);
    switch (face.kind) {
        case IconFace::Kind::Mark:
            return;
        case IconFace::Kind::OpenCount:
            if (face.openCount > 0) {
                paintOpenCount(canvas, face.openCount);
            }
            return;
        case IconFace::Kind::Progress:
            paintProgress(canvas, face.progressPerMille, face.goalReached);
            return;
    }
}
