// XML documents read into a plain tree of elements: names, attributes, text and children.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// One element and everything inside it.
struct XmlElement {
    std::string name;                                             ///< as written, with any prefix
    std::vector<std::pair<std::string, std::string>> attributes;  ///< in document order, entities decoded
    /// The character data directly inside the element (text and CDATA, joined, entities
    /// decoded, spaces kept as written); a layout-only run of white space between child
    /// elements is not text.
    std::string text;
    std::vector<XmlElement> children;  ///< child elements in document order

    /// An attribute's value; nothing when the element has no such attribute.
    std::optional<std::string> attribute(std::string_view attributeName) const;
    /// The first child element with that name; null when there is none.
    const XmlElement* child(std::string_view childName) const;
    /// Every child element with that name, in order.
    std::vector<const XmlElement*> childrenNamed(std::string_view childName) const;
};

/// A parsed XML document. Only the document's own content is read: no external entity,
/// DTD or file is ever fetched.
class XmlDocument {
public:
    /// Deepest element nesting accepted (the root element counts 1).
    static constexpr int kMaxDepth = 64;

    /// Parses a document. A malformed one returns nothing and, when error is given, says
    /// what and where ("line 3, column 7: ...").
    static std::optional<XmlDocument> Parse(std::string_view text, std::string* error = nullptr);
    /// Reads and parses a file; a missing, unreadable or malformed file returns nothing and
    /// the error names the file.
    static std::optional<XmlDocument> LoadFile(const std::string& path, std::string* error = nullptr);

    /// The document element.
    const XmlElement& root() const { return root_; }

private:
    XmlElement root_;
};
