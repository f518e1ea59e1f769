// The promotion lists (the more-games XML the cross-promotion screens read). The bytes are the
// downloaded list, parsed by XmlDocument::Parse; an accepted document is walked the way a screen
// reads it (every element, attribute and child lookup), and keeps the nesting limit it promises.
#include <cstdint>
#include <string>

#include "FuzzHarness.h"
#include "platform/Xml.h"

namespace {
size_t Walk(const XmlElement& e, int depth) {
    FUZZ_CHECK(depth <= XmlDocument::kMaxDepth, "an element nested deeper than the limit was accepted");
    FUZZ_CHECK(!e.name.empty(), "an element without a name");
    size_t seen = e.text.size();
    for (const auto& [name, value] : e.attributes) {
        auto found = e.attribute(name);
        // The first attribute of a name answers (a document with two of one name is refused by the parser).
        FUZZ_CHECK(found.has_value(), "attribute \"" + name + "\" is listed but not found");
        seen += value.size();
    }
    for (const XmlElement& c : e.children) {
        const XmlElement* first = e.child(c.name);
        FUZZ_CHECK(first != nullptr, "child <" + c.name + "> is listed but not found");
        FUZZ_CHECK(!e.childrenNamed(c.name).empty() && e.childrenNamed(c.name).front() == first,
                   "childrenNamed and child disagree for <" + c.name + ">");
        seen += Walk(c, depth + 1);
    }
    return seen;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine("promo_xml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto doc = XmlDocument::Parse(fuzz::Text(data, size), &error);
    if (!doc) {
        FUZZ_CHECK(!error.empty(), "a refused document came without a reason");
        return 0;
    }
    Walk(doc->root(), 1);
    return 0;
}
