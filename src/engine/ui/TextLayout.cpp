/*
 * Turns a string into positioned glyph quads and line records inside a rectangle. BuildItems
 * flattens the text runs into one list of items with pixel advances, BreakLines cuts that list
 * into index ranges, and LayoutText measures the ranges, places them by alignment and emits the
 * quads. The ranges refer to items by index, so the list must not change once they exist. Screen y
 * grows upward, so lines are placed from a top edge by subtracting their heights.
 */
#include "engine/ui/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/RichText.h"

namespace ui {
namespace {

constexpr int kTabSpaces = 4;

struct Item {
    uint32_t cp = 0;
    const FontFace* face = nullptr;
    int glyph = 0;
    int em = 0;
    float scale = 0;    // font units to pixels
    float advance = 0;  // pixels, kerning with the next item included
    Color color;
    bool italic = false, fakeBold = false;
    int visibleIndex = 0;
};

bool IsSpace(uint32_t cp) { return cp == ' ' || cp == '\t'; }

std::vector<Item> BuildItems(const FontFaces& faces, std::string_view text, const TextLayoutSettings& s) {
    std::vector<TextRun> runs;
    if (s.rich) {
        runs = ParseRichText(text);
    } else {
        runs.emplace_back();
        runs.back().text = std::string(text);
    }
    std::vector<Item> items;
    int visible = 0;
    int baseEm = std::max(1, (int)std::lround(s.fontSize * s.unitScale));
    for (const TextRun& run : runs) {
        const FontFace* face = run.bold && faces.bold ? faces.bold.get() : faces.regular.get();
        int em = run.size > 0 ? std::max(1, (int)std::lround(run.size * s.unitScale)) : baseEm;
        float scale = face->ScaleForEm((float)em);
        Color c = s.color;
        // A tagged colour replaces the base colour but keeps its fade: tag alpha 0.5 under base
        // alpha 0.5 gives 0.25.
        if (run.hasColor) c = Color(run.color.r, run.color.g, run.color.b, run.color.a * s.color.a);
        for (uint32_t cp : DecodeUtf8(run.text)) {
            Item it;
            it.cp = cp;
            // Counted before a carriage return is skipped, so \r and \n use up indices too: in a,
            // \r, \n, b the b has index 3.
            it.visibleIndex = visible++;
            if (cp == '\r') continue;
            it.face = face;
            it.em = em;
            it.scale = scale;
            it.color = c;
            it.italic = run.italic;
            it.fakeBold = run.bold && !faces.bold;
            // A newline stays in the list with zero advance, because BreakLines needs it as a
            // marker.
            if (cp == '\n') {
                items.push_back(it);
                continue;
            }
            uint32_t shaped = cp == '\t' ? ' ' : cp;
            it.glyph = face->GlyphIndex(shaped);
            it.advance = face->Advance(it.glyph) * scale * (cp == '\t' ? kTabSpaces : 1);
            items.push_back(it);
        }
    }
    // Kerning needs the following item, so it is a second pass. Pairs may span two runs, but must
    // share face and size, as glyph indices mean nothing in another face.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        Item& a = items[i];
        const Item& b = items[i + 1];
        if (a.face == b.face && a.em == b.em && a.cp != '\n' && b.cp != '\n')
            a.advance += a.face->Kerning(a.glyph, b.glyph) * a.scale;
    }
    return items;
}

struct LineRange {
    size_t begin, end;  // items [begin, end) drawn on the line
};

// Greedy breaking in one pass. With advances of 10 and maxWidth 45, "ab cde" overflows at d (40 +
// 10): the line [0, 2) is stored, the space at 2 is dropped, start becomes 3, width restarts at 10
// for c, and d is measured again.
std::vector<LineRange> BreakLines(const std::vector<Item>& items, bool wrap, float maxWidth) {
    std::vector<LineRange> lines;
    size_t start = 0, lastSpace = SIZE_MAX;
    float width = 0;
    for (size_t i = 0; i < items.size();) {
        const Item& it = items[i];
        if (it.cp == '\n') {
            lines.push_back({start, i});
            start = i + 1;
            width = 0;
            lastSpace = SIZE_MAX;
            ++i;
            continue;
        }
        // Requiring i > start gives each wrapped line at least one item, so a rectangle narrower
        // than a glyph cannot loop forever. Spaces may run past the edge; the small tolerance
        // absorbs rounding.
        if (wrap && i > start && !IsSpace(it.cp) && width + it.advance > maxWidth + 0.01f) {
            // A space at the very start is no break point, since it would leave an empty line.
            if (lastSpace != SIZE_MAX && lastSpace > start) {
                // Break at the last space; the space itself is dropped.
                lines.push_back({start, lastSpace});
                start = lastSpace + 1;
            } else {
                // A word longer than the line: break inside it.
                lines.push_back({start, i});
                start = i;
            }
            lastSpace = SIZE_MAX;
            width = 0;
            for (size_t k = start; k < i; ++k) width += items[k].advance;
            continue;  // item i is measured again on the new line
        }
        if (IsSpace(it.cp)) lastSpace = i;
        width += it.advance;
        ++i;
    }
    // The remainder is stored even when empty, so empty text gives one line and a final newline
    // opens another.
    lines.push_back({start, items.size()});
    return lines;
}

}  // namespace

TextLayoutResult LayoutText(const Font* font, std::string_view text, const TextLayoutSettings& s) {
    TextLayoutResult out;
    std::shared_ptr<const Font> fallback;
    if (!font || !font->faces() || !font->faces()->regular) {
        // Holds the default font for the rest of the call, since font is a raw pointer.
        fallback = DefaultFont();
        font = fallback.get();
        if (!font || !font->faces() || !font->faces()->regular) return out;
    }
    const FontFaces& faces = *font->faces();
    std::vector<Item> items = BuildItems(faces, text, s);
    std::vector<LineRange> ranges = BreakLines(items, s.wrap, s.rect.width);

    int baseEm = std::max(1, (int)std::lround(s.fontSize * s.unitScale));
    float baseScale = faces.regular->ScaleForEm((float)baseEm);
    int fa, fd, fg;
    faces.regular->VerticalMetrics(fa, fd, fg);

    struct LineMetrics {
        float ascent, descent, gap, width;
    };
    std::vector<LineMetrics> metrics;
    float total = 0;
    // Measuring comes before placing, because middle and lower alignment need the total height.
    // Descent is zero or negative, hence ascent - descent.
    for (const LineRange& r : ranges) {
        LineMetrics m{0, 0, 0, 0};
        bool any = false;
        for (size_t k = r.begin; k < r.end; ++k) {
            const Item& it = items[k];
            int a, d, g;
            it.face->VerticalMetrics(a, d, g);
            m.ascent = std::max(m.ascent, a * it.scale);
            m.descent = std::min(m.descent, d * it.scale);
            m.gap = std::max(m.gap, g * it.scale);
            any = true;
        }
        // A line without items, such as one between two newlines, takes the height of the base
        // font size.
        if (!any) {
            m.ascent = fa * baseScale;
            m.descent = fd * baseScale;
            m.gap = fg * baseScale;
        }
        // Trailing spaces are left out of the width so that they don't shift centred or
        // right-aligned text.
        size_t last = r.end;
        while (last > r.begin && IsSpace(items[last - 1].cp)) --last;
        for (size_t k = r.begin; k < last; ++k) m.width += items[k].advance;
        metrics.push_back(m);
        total += (m.ascent - m.descent + m.gap) * s.lineSpacing;
    }

    // Relies on TextAnchor running left, centre, right within upper, middle, lower rows: value 4
    // is column 1, row 1. For y 0, height 100 and total 40, the top is 100, 70 or 40 by row.
    int col = (int)s.alignment % 3, row = (int)s.alignment / 3;
    float top = row == 0 ? s.rect.y + s.rect.height
                         : row == 1 ? s.rect.y + (s.rect.height + total) * 0.5f : s.rect.y + total;
    float lineTop = top;
    for (size_t li = 0; li < ranges.size(); ++li) {
        const LineRange& r = ranges[li];
        const LineMetrics& m = metrics[li];
        float h = (m.ascent - m.descent + m.gap) * s.lineSpacing;
        float bottom = lineTop - (m.ascent - m.descent);
        // Later lines lie lower still, so the loop can stop here. The line gap is not counted, and
        // half a pixel of overhang is allowed.
        if (s.truncate && li > 0 && bottom < s.rect.y - 0.5f) break;
        TextLine line;
        line.height = h;
        line.width = m.width;
        line.baseline = lineTop - m.ascent;
        line.left = col == 0 ? s.rect.x : col == 1 ? s.rect.x + (s.rect.width - m.width) * 0.5f : s.rect.x + s.rect.width - m.width;
        // An empty last line begins past the items, so it takes the index after the last one.
        line.firstChar = r.begin < items.size() ? items[r.begin].visibleIndex : (items.empty() ? 0 : items.back().visibleIndex + 1);
        line.charCount = (int)(r.end - r.begin);
        float pen = line.left;
        for (size_t k = r.begin; k < r.end; ++k) {
            const Item& it = items[k];
            // Hidden characters still advance the pen and took part in breaking, so raising
            // maxVisible reveals text without moving it.
            bool shown = s.maxVisible < 0 || it.visibleIndex < s.maxVisible;
            if (shown && !IsSpace(it.cp)) {
                int x0, y0, x1, y1;
                it.face->GlyphBox(it.glyph, it.scale, x0, y0, x1, y1);
                if (x1 > x0 && y1 > y0) {
                    GlyphQuad q;
                    // The glyph box has y growing downward from the baseline, so y1 is its lower
                    // edge: baseline 50 with y from -12 to 3 gives a rect from 47 to 62.
                    q.rect = Rect{pen + x0, line.baseline - y1, (float)(x1 - x0), (float)(y1 - y0)};
                    q.face = it.face;
                    q.glyph = it.glyph;
                    q.emPixels = it.em;
                    q.color = it.color;
                    q.italic = it.italic;
                    q.fakeBold = it.fakeBold;
                    q.codepoint = it.cp;
                    out.glyphs.push_back(q);
                }
            }
            pen += it.advance;
        }
        out.width = std::max(out.width, m.width);
        out.lines.push_back(line);
        lineTop -= h;
    }
    out.height = total;
    return out;
}

}  // namespace ui
