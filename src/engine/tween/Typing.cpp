// Typing rich text character by character. Tags are recognised by the same rules as the UI's
// rich-text parser (engine/ui/RichText), so what counts as a tag here is exactly what the UI
// hides, and a partly typed text never shows a fragment of one.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine/tween/TweenRunner.h"
#include "engine/ui/RichText.h"

namespace tween {
namespace {

enum class Kind { Bold, Italic, Color, Size };

// The tags open so far, innermost last.
struct Open {
    std::vector<Kind> stack;
    int count(Kind k) const { return (int)std::count(stack.begin(), stack.end(), k); }
    void Close(Kind k) {
        for (size_t i = stack.size(); i-- > 0;)
            if (stack[i] == k) {
                stack.erase(stack.begin() + (std::ptrdiff_t)i);
                return;
            }
    }
};

// Applies a tag body ("b", "/color", "size=20") to the open tags; false when it is not a tag.
bool ApplyTag(std::string_view body, Open& open) {
    if (body.empty()) return false;
    bool closing = body.front() == '/';
    if (closing) body.remove_prefix(1);
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : ui::UnquoteTagValue(body.substr(eq + 1));
    Kind kind;
    if (ui::EqualsIgnoreCase(name, "b"))
        kind = Kind::Bold;
    else if (ui::EqualsIgnoreCase(name, "i"))
        kind = Kind::Italic;
    else if (ui::EqualsIgnoreCase(name, "color"))
        kind = Kind::Color;
    else if (ui::EqualsIgnoreCase(name, "size"))
        kind = Kind::Size;
    else
        return false;
    if (closing) {
        if (eq != std::string_view::npos || open.count(kind) == 0) return false;
        open.Close(kind);
        return true;
    }
    bool valued = kind == Kind::Color || kind == Kind::Size;
    if (valued != (eq != std::string_view::npos)) return false;
    if (kind == Kind::Color && !ui::ParseColorValue(value)) return false;
    if (kind == Kind::Size) {
        int n = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec != std::errc() || p != value.data() + value.size() || n <= 0 || n > 1000) return false;
    }
    open.stack.push_back(kind);
    return true;
}

size_t CharBytes(std::string_view s, size_t i) {
    unsigned char c = (unsigned char)s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    return std::min(len, s.size() - i);
}

// Length of the tag starting at i (including the brackets) when it is one, else 0.
size_t TagAt(std::string_view s, size_t i, Open& open) {
    if (s[i] != '<') return 0;
    size_t close = s.find('>', i + 1);
    size_t nextOpen = s.find('<', i + 1);
    if (close == std::string_view::npos || (nextOpen != std::string_view::npos && nextOpen < close)) return 0;
    Open trial = open;
    if (!ApplyTag(s.substr(i + 1, close - i - 1), trial)) return 0;
    open = std::move(trial);
    return close + 1 - i;
}

const char* Closer(Kind k) {
    switch (k) {
        case Kind::Bold: return "</b>";
        case Kind::Italic: return "</i>";
        case Kind::Color: return "</color>";
        case Kind::Size: return "</size>";
    }
    return "";
}

}  // namespace

size_t TypedLength(std::string_view markup, bool rich) {
    Open open;
    size_t shown = 0;
    for (size_t i = 0; i < markup.size();) {
        if (rich)
            if (size_t t = TagAt(markup, i, open)) {
                i += t;
                continue;
            }
        i += CharBytes(markup, i);
        ++shown;
    }
    return shown;
}

std::string TypedPrefix(std::string_view markup, size_t visible, bool rich) {
    if (visible >= TypedLength(markup, rich)) return std::string(markup);
    std::string out;
    Open open;
    size_t shown = 0;
    for (size_t i = 0; i < markup.size();) {
        if (rich) {
            Open before = open;
            if (size_t t = TagAt(markup, i, open)) {
                // Tags after the last shown character wait for the character they belong to.
                if (shown == visible) {
                    open = std::move(before);
                    break;
                }
                out.append(markup.substr(i, t));
                i += t;
                continue;
            }
        }
        if (shown == visible) break;
        size_t n = CharBytes(markup, i);
        out.append(markup.substr(i, n));
        i += n;
        ++shown;
    }
    for (size_t k = open.stack.size(); k-- > 0;) out += Closer(open.stack[k]);
    return out;
}

std::string TypedText(std::string_view markup, float fraction, bool rich) {
    if (!(fraction < 1.0f)) return std::string(markup);
    if (fraction <= 0) return TypedPrefix(markup, 0, rich);
    size_t total = TypedLength(markup, rich);
    size_t k = std::min(total, (size_t)std::floor((double)fraction * (double)total));
    return TypedPrefix(markup, k, rich);
}

}  // namespace tween
