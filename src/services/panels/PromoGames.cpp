/*
 * Reads each publisher label's list of promoted games from XML and keeps it for the session.
 * GamesOf loads a list on first request: it finds the file by label, lets Read turn the text into
 * games and faults, stores the games and logs the faults as one warning. Read itself neither logs
 * nor touches the stored lists. An entry lacking a name, a valid bundle id or an icon is skipped,
 * and the others are kept.
 */
#include "services/panels/PromoGames.h"

#include <array>
#include <optional>

#include "core/GameSession.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Xml.h"

namespace {
// Labels 0 to 4 have a list; a label added to Developers beyond that needs a larger value here.
constexpr size_t kLabels = 5;
struct LabelList {
    bool loaded = false;
    std::vector<Games> games;
};
std::array<LabelList, kLabels> g_lists;
// The session reset empties the lists and clears their loaded flags, so games obtained through
// GamesOf must not be used across it.
const bool kInSession = GameSession::Register("PromoCatalogue", [] { g_lists = {}; });

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    // For "  ab " the first non-blank is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters are
    // kept. Text of blanks alone has already returned empty, so both positions exist here.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A bundle id goes into a file path and a store address: letters, digits, '_' and '.' only,
// so it can reach no other folder and needs no escaping.
bool IsPackageName(const std::string& id) {
    if (id.empty() || id.front() == '.' || id.back() == '.') return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.';
        if (!ok) return false;
    }
    // Single dots inside the id pass, as in "com.game", while "com..game" is refused.
    return id.find("..") == std::string::npos;
}

std::string ChildText(const XmlElement& game, const char* name) {
    const XmlElement* c = game.child(name);
    return c ? Trimmed(c->text) : std::string();
}

std::shared_ptr<const Sprite> LoadIcon(const std::string& path) {
    auto image = Resources::LoadImage(path);
    if (!image) return nullptr;
    auto sprite = std::make_shared<Sprite>();
    sprite->name = path;
    sprite->image = std::move(image);
    return sprite;
}

LabelList* ListOf(Developers label) {
    const auto i = (size_t)label;
    // A negative label becomes a huge size_t in the cast, so this one comparison rejects values at
    // both ends.
    if (i >= kLabels) {
        Debug::LogError("Cross-promotion: no publisher label " + std::to_string((int)label));
        return nullptr;
    }
    return &g_lists[i];
}
}  // namespace

std::string PromoCatalogue::ListPath(Developers label) { return "CrossPromotion/Developers/" + ToString(label) + ".xml"; }

std::string PromoCatalogue::IconFolder(Developers label) { return "CrossPromotion/Icons/" + ToString(label); }

GameListRead PromoCatalogue::Read(std::string_view xml, const std::string& iconFolder) {
    GameListRead out;
    std::string error;
    std::optional<XmlDocument> doc = XmlDocument::Parse(xml, &error);
    // Only unreadable XML ends the reading as a whole; the faults found further down cost at most
    // one entry.
    if (!doc) {
        out.faults.push_back("not a readable XML document (" + error + ")");
        return out;
    }
    const XmlElement& list = doc->root();
    if (!Trimmed(list.text).empty()) out.faults.push_back("text between the games of <" + list.name + "> skipped");
    for (size_t i = 0; i < list.children.size(); ++i) {
        const XmlElement& game = list.children[i];
        // Entries are counted from 1 in the messages. The element's name is only quoted, not
        // checked, so any child element with the right contents counts as a game.
        const std::string where = "entry " + std::to_string(i + 1) + " <" + game.name + ">";
        std::string name = ChildText(game, "name");
        std::string bundle = ChildText(game, "bundleid");
        if (name.empty()) {
            out.faults.push_back(where + " has no name");
            continue;
        }
        if (!IsPackageName(bundle)) {
            out.faults.push_back(where + " has no valid bundleid (\"" + bundle + "\")");
            continue;
        }
        // Built after the bundle id has been checked, because the id becomes part of the file
        // path.
        const std::string iconPath = iconFolder + "/" + bundle + ".png";
        auto icon = LoadIcon(iconPath);
        if (!icon) {
            out.faults.push_back(where + " has no icon " + iconPath);
            continue;
        }
        // The appid is optional: without one the game is listed with an empty string. The moves
        // come last because the name, icon and bundle id are no longer needed.
        out.games.emplace_back(std::move(name), std::move(icon), std::move(bundle), ChildText(game, "appid"));
    }
    // Looks at the elements and not at the accepted games: where every entry was skipped, each has
    // already left its own fault.
    if (list.children.empty()) out.faults.push_back("<" + list.name + "> holds no games");
    return out;
}

// Returns a reference into the stored list, or to a shared empty list for an unknown label, so
// callers need no null check.
const std::vector<Games>& PromoCatalogue::GamesOf(Developers label) {
    static const std::vector<Games> none;
    LabelList* entry = ListOf(label);
    if (!entry) return none;
    if (entry->loaded) return entry->games;
    // Set before the file is read, so a missing or faulty list also counts as loaded and is
    // neither read nor warned about again this session.
    entry->loaded = true;
    const std::string path = ListPath(label);
    auto text = Resources::LoadText(path);
    if (!text) {
        Debug::LogWarning("Cross-promotion: no game list " + path + "; the promotion of " + ToString(label) +
                          " stays hidden");
        return entry->games;
    }
    GameListRead read = Read(*text, IconFolder(label));
    entry->games = std::move(read.games);
    if (!read.faults.empty()) {
        std::string all;
        // The separator goes before every fault but the first, giving "a; b; c".
        for (const std::string& f : read.faults) all += (all.empty() ? "" : "; ") + f;
        Debug::LogWarning("Cross-promotion: " + path + ": " + all + " (" + std::to_string(entry->games.size()) +
                          " game(s) left)");
    }
    return entry->games;
}

bool PromoCatalogue::IsLoaded(Developers label) {
    const auto i = (size_t)label;
    // True also for a list that turned out missing or empty. An out-of-range label gives false,
    // without the error that ListOf logs.
    return i < kLabels && g_lists[i].loaded;
}
