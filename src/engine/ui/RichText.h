// Rich-text markup: the parser that splits a text into styled runs, and UTF-8 helpers.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace ui {

/// A stretch of text with one style.
struct TextRun {
    std::string text;          ///< UTF-8, tags removed
    bool hasColor = false;     ///< a colour tag applies
    Color color;               ///< the tag's colour (when hasColor)
    bool bold = false;         ///< inside <b>
    bool italic = false;       ///< inside <i>
    int size = 0;              ///< from <size=n>; 0 keeps the text's own size
};

/// Splits markup into runs. Supported: <color=#rrggbb>, <color=#rrggbbaa>, <color=name>,
/// <b>, <i>, <size=n> and their closing tags, nested. A tag that is unknown, malformed or
/// closes nothing stays in the text as written. Adjacent runs of one style are merged.
std::vector<TextRun> ParseRichText(std::string_view markup);
/// The markup's text with the supported tags removed.
std::string StripRichText(std::string_view markup);
/// A colour by rich-text name ("red", "orange"...) or "#rrggbb"/"#rrggbbaa"; nothing if neither.
std::optional<Color> ParseColorValue(std::string_view value);

/// True when two tag names are the same letters, ignoring case ("Color" and "color").
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
/// A tag value without the quotes around it, if it has them ('"red"' gives 'red').
std::string_view UnquoteTagValue(std::string_view v);

/// Decodes UTF-8 into code points; invalid bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view s);
/// Encodes one code point as UTF-8 and appends it.
void AppendUtf8(std::string& out, uint32_t cp);
/// Number of code points in UTF-8 text.
size_t CountCodePoints(std::string_view s);
/// Byte length of the first n code points of UTF-8 text (the whole text when shorter).
size_t Utf8PrefixBytes(std::string_view s, size_t n);

}  // namespace ui
