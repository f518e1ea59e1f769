// XML documents on pugixml: parsed in one go, then copied into the game's plain element tree
// so no library handle outlives the parse.
#include "platform/Xml.h"

#include <pugixml.hpp>
#include <utility>

#include "platform/Files.h"

namespace {

// "line L, column C" of a byte offset, both counted from 1.
std::string Where(std::string_view text, std::ptrdiff_t offset) {
    if (offset < 0) offset = 0;
    if ((std::size_t)offset > text.size()) offset = (std::ptrdiff_t)text.size();
    int line = 1, column = 1;
    for (std::ptrdiff_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool Copy(const pugi::xml_node& from, XmlElement& to, int depth, std::string& error) {
    if (depth > XmlDocument::kMaxDepth) {
        error = "elements nested deeper than " + std::to_string(XmlDocument::kMaxDepth) + " levels";
        return false;
    }
    to.name = from.name();
    for (const pugi::xml_attribute& a : from.attributes()) to.attributes.emplace_back(a.name(), a.value());
    for (const pugi::xml_node& n : from.children()) {
        switch (n.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata:
                to.text += n.value();
                break;
            case pugi::node_element:
                to.children.emplace_back();
                if (!Copy(n, to.children.back(), depth + 1, error)) return false;
                break;
            default:  // comments, processing instructions
                break;
        }
    }
    return true;
}

// Whole file as bytes; only a regular file is read (a folder, a FIFO or a device under the
// name is reported, not read or waited on).
bool ReadFile(const std::string& path, std::string& out, std::string& error) {
    FileText file = Files::ReadRegular(path, kMaxContentFileBytes);
    if (!file.ok()) {
        error = file.status == FileRead::NotRegular ? "not a regular file (" + file.reason + ")" : file.reason;
        return false;
    }
    out = std::move(file.text);
    return true;
}

// pugixml reads fragments too; a document has exactly one root element and no text beside it.
bool OneRoot(const pugi::xml_document& doc, std::string_view text, std::string& error) {
    int roots = 0;
    for (const pugi::xml_node& n : doc.children()) {
        const bool element = n.type() == pugi::node_element;
        if (element && ++roots == 1) continue;
        if (element || n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            // An element's offset is at its name, one past the '<'; a text's at its first space.
            std::ptrdiff_t at = n.offset_debug() - (element ? 1 : 0);
            if (!element) {
                auto first = std::string_view(n.value()).find_first_not_of(" \t\r\n");
                if (first != std::string_view::npos) at += (std::ptrdiff_t)first;
            }
            error = Where(text, at) + ": " +
                    (element ? "a second root element" : "text outside the root element");
            return false;
        }
    }
    if (roots == 0) error = "no root element";
    return roots == 1;
}

}  // namespace

std::optional<std::string> XmlElement::attribute(std::string_view attributeName) const {
    for (const auto& [key, value] : attributes)
        if (key == attributeName) return value;
    return std::nullopt;
}

const XmlElement* XmlElement::child(std::string_view childName) const {
    for (const XmlElement& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

std::vector<const XmlElement*> XmlElement::childrenNamed(std::string_view childName) const {
    std::vector<const XmlElement*> out;
    for (const XmlElement& c : children)
        if (c.name == childName) out.push_back(&c);
    return out;
}

std::optional<XmlDocument> XmlDocument::Parse(std::string_view text, std::string* error) {
    pugi::xml_document doc;
    // As a fragment, so that text beside the root element is kept and can be reported.
    pugi::xml_parse_result result = doc.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_auto);
    std::string why;
    if (!result) {
        why = Where(text, result.offset) + ": " + result.description();
    } else if (OneRoot(doc, text, why)) {
        XmlDocument out;
        if (Copy(doc.document_element(), out.root_, 1, why)) return out;
    }
    if (error) *error = why;
    return std::nullopt;
}

std::optional<XmlDocument> XmlDocument::LoadFile(const std::string& path, std::string* error) {
    std::string text, why;
    if (!ReadFile(path, text, why)) {
        if (error) *error = path + ": " + why;
        return std::nullopt;
    }
    auto doc = Parse(text, &why);
    if (!doc && error) *error = path + ": " + why;
    return doc;
}
