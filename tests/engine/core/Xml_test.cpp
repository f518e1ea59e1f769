// The XML reader on a small game list of the kind the cross-promotion screens read, and on
// the faults a downloaded or hand-edited list can have.
#include "platform/Xml.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;

// Holds one sample each of what the reader must tell apart: a comment, escaped characters, CDATA,
// non-ASCII text and text mixed with an element. The file test below loads it too and also counts
// two games.
const char* kGameList = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- games shown on the more-games screen -->
<games developer="Zarn Studio" version="2">
  <game id="com.zarn.longshot" icon="Icons/longshot.png">
    <title>Longshot</title>
    <url>https://play.google.com/store/apps/details?id=com.zarn.longshot&amp;hl=en</url>
  </game>
  <game id="com.zarn.rally" icon="Icons/rally.png" featured="true">
    <title>Rally &lt;Night&gt; ✓</title>
    <url><![CDATA[https://example.com/?a=1&b=2]]></url>
  </game>
  <note>first <b>bold</b> second</note>
</games>
)";

TEST(XmlTest, ReadsAGameList) {
    std::string error;
    auto doc = XmlDocument::Parse(kGameList, &error);
    ASSERT_TRUE(doc.has_value()) << error;
    const XmlElement& games = doc->root();
    EXPECT_EQ(games.name, "games");
    EXPECT_EQ(games.attribute("developer"), "Zarn Studio");
    EXPECT_EQ(games.attribute("missing"), std::nullopt);
    // Two games and the note make three.
    ASSERT_EQ(games.children.size(), 3u) << "the comment is not an element";

    auto list = games.childrenNamed("game");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->attribute("id"), "com.zarn.longshot");
    EXPECT_EQ(list[0]->attribute("featured"), std::nullopt);
    EXPECT_EQ(list[1]->attribute("featured"), "true");
    ASSERT_NE(list[0]->child("url"), nullptr);
    EXPECT_EQ(list[0]->child("url")->text,
              "https://play.google.com/store/apps/details?id=com.zarn.longshot&hl=en");
    EXPECT_EQ(list[1]->child("title")->text, "Rally <Night> ✓");
    EXPECT_EQ(list[1]->child("url")->text, "https://example.com/?a=1&b=2") << "CDATA is text";
    EXPECT_EQ(list[0]->child("icon"), nullptr) << "an attribute is not a child";
    EXPECT_EQ(games.child("game"), list[0]) << "child() is the first of that name";
    EXPECT_TRUE(list[0]->text.empty()) << "layout white space between children is not text";

    const XmlElement* note = games.child("note");
    ASSERT_NE(note, nullptr);
    // The pieces before and after the bold element are joined with their own spaces kept, "first "
    // and " second", which gives two spaces in the middle. The word inside belongs to the child
    // alone.
    EXPECT_EQ(note->text, "first  second");
    EXPECT_EQ(note->child("b")->text, "bold");

    std::vector<std::string> order;
    // The XML declaration has a version and an encoding of its own; neither may turn up among the
    // root's attributes.
    for (const auto& [k, v] : games.attributes) order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::string>{"developer", "version"}));
}

TEST(XmlTest, MalformedDocumentsAreReportedWithWhere) {
    // The message is matched as a part of the error, so the wording around it may change but the
    // position or phrase may not.
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"unclosed element", "<games>\n  <game id=\"a\">\n</games>", "line 3, column 3"},
        {"bad attribute", "<games>\n<game id=a/></games>", "line 2, column 10"},
        {"two roots", "<games/>\n<games/>", "line 2, column 1: a second root element"},
        {"text beside the root", "<games/>\nstray", "line 2, column 1: text outside the root element"},
        {"empty", "", "no root element"},
        {"only a comment", "<!-- nothing -->", "no root element"},
        {"too deep",
         [] {
             // As many closing tags as opening ones keep the text well formed, so its depth, one
             // above the limit, is the only fault.
             std::string t;
             for (int i = 0; i < 65; ++i) t += "<a>";
             for (int i = 0; i < 65; ++i) t += "</a>";
             return t;
         }(),
         "nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(XmlDocument::Parse(c.text, &error).has_value());
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The other side of the limit: exactly 64 levels must still parse, which pins the boundary
    // together with the 65 above.
    std::string nested;
    for (int i = 0; i < 64; ++i) nested += "<a>";
    for (int i = 0; i < 64; ++i) nested += "</a>";
    EXPECT_TRUE(XmlDocument::Parse(nested).has_value()) << "64 levels are allowed";
}

TEST(XmlTest, ExternalEntitiesAreNeverFetched) {
    // A document asking for a file's contents gets the reference as written, never the file.
    const std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE g [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n"
        "<g>&x;</g>";
    std::string error;
    // The document type declaration is no fault in itself: the document must parse, with the
    // unresolved reference left in the text.
    auto doc = XmlDocument::Parse(text, &error);
    ASSERT_TRUE(doc.has_value()) << error;
    EXPECT_EQ(doc->root().text, "&x;");
}

TEST(XmlTest, LoadFileNamesTheFileInEveryFault) {
    // The process id keeps runs going on at the same time apart, and the removal clears what an
    // earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("longshot-xml-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // A directory with a file's name, for the "not a regular file" case. Creating it also creates
    // the parent, which the two streams below need.
    fs::create_directories(dir / "folder.xml");
    // The unnamed stream closes at the end of the statement, so the contents are written out
    // before the file is loaded.
    std::ofstream(dir / "list.xml") << kGameList;
    std::ofstream(dir / "broken.xml") << "<games><game></games>";

    std::string error;
    auto doc = XmlDocument::LoadFile((dir / "list.xml").string(), &error);
    ASSERT_TRUE(doc.has_value()) << error;
    EXPECT_EQ(doc->root().childrenNamed("game").size(), 2u);

    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"missing.xml", "no such file"},
        {"folder.xml", "not a regular file"},
        {"broken.xml", "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        EXPECT_FALSE(XmlDocument::LoadFile(path, &error).has_value());
        // A search with rfind from position 0 can match only at the start, so a result of 0 means
        // that the error begins with the path. The string is shared by all the cases, so each
        // failure has to replace the message before it.
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    fs::remove_all(dir);
}

}  // namespace
