/*
 * Parses tagged markup into styled runs and converts between UTF-8 and code points. ParseRichText
 * looks for "<...>" stretches and lets ApplyTag try each one on a copy of the current Style;
 * RunBuilder then emits the text before an accepted tag in the style that held up to it.
 * StripRichText joins the texts of those same runs, so the two agree on what counts as a tag. The
 * UTF-8 functions keep no state and work apart from the parser.
 */
#include "engine/ui/RichText.h"

#include <cctype>
#include <charconv>

namespace ui {
namespace {

struct NamedColor {
    const char* name;
    // Packed as 0xRRGGBB with no alpha; ParseColorValue unpacks it and gives named colours an
    // alpha of 1.
    uint32_t rgb;
};
// The colour names designers use in rich text, with their usual web values.
constexpr NamedColor kNamedColors[] = {
    {"aqua", 0x00ffff},   {"black", 0x000000},  {"blue", 0x0000ff},      {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},   {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000},
    {"grey", 0x808080},   {"gray", 0x808080},   {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"navy", 0x000080},     {"olive", 0x808000},
    {"orange", 0xffa500}, {"purple", 0x800080}, {"red", 0xff0000},       {"silver", 0xc0c0c0},
    {"teal", 0x008080},   {"white", 0xffffff},  {"yellow", 0xffff00},
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The tags open at one point of the text. Colours and sizes are stacks, so a closing tag brings
// back the enclosing value; bold and italic carry no value, so a nesting depth is enough.
struct Style {
    std::vector<Color> colors;
    std::vector<int> sizes;
    int bold = 0, italic = 0;
};

// Writes into the caller's vector, which must outlive the builder, and joins text to the last run
// when the styles match.
class RunBuilder {
public:
    explicit RunBuilder(std::vector<TextRun>& out) : out_(out) {}
    void Append(std::string_view text, const Style& st) {
        // Tags that touch, as in "<b><i>", have no text between them and must not create empty
        // runs.
        if (text.empty()) return;
        TextRun r;
        r.hasColor = !st.colors.empty();
        if (r.hasColor) r.color = st.colors.back();
        r.bold = st.bold > 0;
        r.italic = st.italic > 0;
        r.size = st.sizes.empty() ? 0 : st.sizes.back();
        if (!out_.empty()) {
            TextRun& last = out_.back();
            if (last.hasColor == r.hasColor && (!r.hasColor || last.color == r.color) && last.bold == r.bold &&
                last.italic == r.italic && last.size == r.size) {
                // In "a<b></b>c" the bold part is empty, so "c" arrives in the same style as "a"
                // and the result is one run, "ac".
                last.text.append(text);
                return;
            }
        }
        r.text = std::string(text);
        out_.push_back(std::move(r));
    }

private:
    std::vector<TextRun>& out_;
};

// Applies a tag body ("b", "/color", "size=20"...) to the style; false leaves it as text.
bool ApplyTag(std::string_view body, Style& st) {
    if (body.empty()) return false;
    bool closing = body.front() == '/';
    if (closing) body.remove_prefix(1);
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : UnquoteTagValue(body.substr(eq + 1));
    if (closing) {
        if (eq != std::string_view::npos) return false;
        // Closing tags are matched by kind, not by nesting order: in "<b><i>x</b>y" the "y" is
        // still italic. A closing tag with nothing open returns false and so stays visible.
        if (EqualsIgnoreCase(name, "b") && st.bold > 0) return --st.bold, true;
        if (EqualsIgnoreCase(name, "i") && st.italic > 0) return --st.italic, true;
        if (EqualsIgnoreCase(name, "color") && !st.colors.empty()) return st.colors.pop_back(), true;
        if (EqualsIgnoreCase(name, "size") && !st.sizes.empty()) return st.sizes.pop_back(), true;
        return false;
    }
    if (eq == std::string_view::npos) {
        if (EqualsIgnoreCase(name, "b")) return ++st.bold, true;
        if (EqualsIgnoreCase(name, "i")) return ++st.italic, true;
        return false;
    }
    if (EqualsIgnoreCase(name, "color")) {
        auto c = ParseColorValue(value);
        if (!c) return false;
        st.colors.push_back(*c);
        return true;
    }
    if (EqualsIgnoreCase(name, "size")) {
        int n = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be a number from 1 to 1000. "20px" is refused because from_chars
        // stops at the "p", short of the end.
        if (ec != std::errc() || p != value.data() + value.size() || n <= 0 || n > 1000) return false;
        st.sizes.push_back(n);
        return true;
    }
    return false;
}

}  // namespace

std::optional<Color> ParseColorValue(std::string_view v) {
    if (!v.empty() && v.front() == '#') {
        std::string_view hex = v.substr(1);
        if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
        // Alpha is preset to 1, so six digits give an opaque colour and eight overwrite it.
        float comp[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // Each pair of digits fills one component: in "#ff8000", i = 2 reads "80", so comp[1]
            // becomes 128 / 255, about 0.5.
            comp[i / 2] = (hi * 16 + lo) / 255.0f;
        }
        return Color(comp[0], comp[1], comp[2], comp[3]);
    }
    for (const auto& n : kNamedColors)
        if (EqualsIgnoreCase(v, n.name))
            return Color(((n.rgb >> 16) & 0xff) / 255.0f, ((n.rgb >> 8) & 0xff) / 255.0f, (n.rgb & 0xff) / 255.0f, 1);
    return std::nullopt;
}

std::vector<TextRun> ParseRichText(std::string_view s) {
    std::vector<TextRun> out;
    RunBuilder runs(out);
    Style st;
    size_t textStart = 0, i = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        size_t close = s.find('>', i + 1);
        size_t nextOpen = s.find('<', i + 1);
        // Another "<" before the next ">" means this one cannot open a tag. In "a < b <b>c" the
        // first "<" stays text and the second is tried.
        if (close == std::string_view::npos || (nextOpen != std::string_view::npos && nextOpen < close)) {
            ++i;
            continue;
        }
        // The tag is tried on a copy because the text before it still has to be emitted in the old
        // style, and a refused tag must change nothing.
        Style trial = st;
        if (!ApplyTag(s.substr(i + 1, close - i - 1), trial)) {
            ++i;
            continue;
        }
        runs.Append(s.substr(textStart, i - textStart), st);
        st = std::move(trial);
        i = close + 1;
        textStart = i;
    }
    // Emits what follows the last accepted tag. Tags left open simply apply to the end of the
    // text.
    runs.Append(s.substr(textStart), st);
    return out;
}

std::string StripRichText(std::string_view markup) {
    std::string out;
    for (const auto& r : ParseRichText(markup)) out += r.text;
    return out;
}

std::vector<uint32_t> DecodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
        else extra = -1, cp = 0;
        // The last continuation byte must lie inside the text; a bad lead byte has extra = -1 and
        // stops here, before extra is used as an index.
        bool ok = extra > 0 && i + (size_t)extra < n;
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char cc = (unsigned char)s[i + k];
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t kMinForLength[4] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, surrogates and values past U+10FFFF. The bytes C0 80 would
        // decode to 0, below the two-byte minimum of 0x80.
        if (ok && (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Only one byte is skipped after an error, so a valid character right behind a broken
            // sequence is still decoded.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Picks the length by range and puts six bits in each trailing byte: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | (cp >> 18));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

// Counts the bytes that are not continuation bytes. On malformed text this can differ from
// DecodeUtf8, which yields a U+FFFD for a stray continuation byte.
size_t CountCodePoints(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

size_t Utf8PrefixBytes(std::string_view s, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (((unsigned char)s[i] & 0xC0) != 0x80) {
            // Stops at the first byte of the code point after the n wanted ones, so a cut there
            // never splits a character. For "éa" and n = 1 the result is 2.
            if (count == n) return i;
            ++count;
        }
    }
    return s.size();
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

std::string_view UnquoteTagValue(std::string_view v) {
    // The length test keeps a lone quote from being taken as both ends. The result is a view into
    // the caller's text, not a copy.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace ui
