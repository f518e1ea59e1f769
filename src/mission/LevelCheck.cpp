/*
 * Walks the raw JSON of scene files and counts faults in the level records without building any
 * scene object. CheckAllScenes feeds each scene file to CheckSceneText, CheckObjects descends the
 * object tree, and CheckController examines the records of a controller it meets. The counts are
 * summed on the way back up and handed to the validation hook, which is registered during static
 * initialisation.
 */
#include "mission/LevelCheck.h"

#include "mission/LevelRecords.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/GameLifecycle.h"
#include "platform/Json.h"

namespace {
const bool kRegistered = GameLifecycle::OnValidate([] { return LevelCheck::CheckAllScenes(); });

// A missing value or one that is not a boolean counts as false, so GiveReward has to be plainly
// true before brackets are demanded.
bool IsTrue(const JsonValue* v) {
    bool b = false;
    return v && v->AsBool(b) == JsonRead::Ok && b;
}

// Missing, wrongly typed and empty lists are all treated alike, as nothing defined.
bool IsEmptyList(const JsonValue* v) { return !v || !v->isArray() || v->size() == 0; }

int CheckController(const std::string& where, const JsonValue& fields) {
    const JsonValue* levels = fields.Find("Levels");
    if (!levels || !levels->isArray()) return 0;
    int faults = 0;
    for (size_t i = 0; i < levels->size(); ++i) {
        const JsonValue& lv = *levels->At(i);
        // The path uses the 0-based index of the file and the bracketed number the 1-based level,
        // so the first record reads "Levels[0] (level 1)".
        const std::string at = where + ".Levels[" + std::to_string(i) + "] (level " + std::to_string(i + 1) + "): ";
        const JsonValue* objectives = lv.Find("Objectives");
        if (IsEmptyList(objectives)) {
            Debug::LogError(at + LevelMessages::kNoObjectives);
            ++faults;
        } else {
            for (size_t j = 0; j < objectives->size(); ++j) {
                std::string text;
                const JsonValue* instruction = objectives->At(j)->Find("Instruction");
                if (!instruction || instruction->AsString(text) != JsonRead::Ok || text.empty()) {
                    Debug::LogWarning(at + LevelMessages::MissingInstruction((int)i + 1, (int)j + 1));
                    // Logged as a warning only, yet it counts towards the returned total like an
                    // error.
                    ++faults;
                }
            }
        }
        if (IsTrue(lv.Find("GiveReward")) && IsEmptyList(lv.Find("RewardLevels"))) {
            Debug::LogError(at + LevelMessages::kNoRewards);
            ++faults;
        }
    }
    return faults;
}

int CheckObjects(const std::string& file, const JsonValue* list, const std::string& parent) {
    if (!list || !list->isArray()) return 0;
    int faults = 0;
    for (const JsonValue& node : list->items()) {
        std::string name;
        if (const JsonValue* n = node.Find("name")) n->AsString(name);
        // The slash-joined path, such as "Root/Child", is only for the log; a node without a name
        // adds an empty part.
        const std::string path = parent.empty() ? name : parent + "/" + name;
        if (const JsonValue* comps = node.Find("components"); comps && comps->isArray()) {
            for (const JsonValue& c : comps->items()) {
                std::string type;
                if (const JsonValue* t = c.Find("type")) t->AsString(type);
                const JsonValue* fields = c.Find("fields");
                if (type == "Zarn_GameController" && fields && fields->isObject())
                    faults += CheckController(file + ": " + path + "/Zarn_GameController", *fields);
            }
        }
        // Children are searched whether or not the node has components; a node without children
        // ends the recursion because a missing list returns 0.
        faults += CheckObjects(file, node.Find("children"), path);
    }
    return faults;
}
}  // namespace

int LevelCheck::CheckSceneText(const std::string& file, const std::string& text) {
    // A file that does not parse is the loader's fault to report, not ours.
    std::optional<JsonValue> doc = JsonValue::Parse(text);
    if (!doc || !doc->isObject()) return 0;
    return CheckObjects(file, doc->Find("objects"), "");
}

int LevelCheck::CheckAllScenes() {
    int faults = 0;
    for (const std::string& name : Resources::List("scenes")) {
        // The length test must come first: for a name shorter than 5 characters the unsigned
        // subtraction would wrap round.
        if (name.size() < 5 || name.substr(name.size() - 5) != ".json") continue;
        std::optional<std::string> text = Resources::LoadText("scenes/" + name);
        if (text) faults += CheckSceneText("content/scenes/" + name, *text);
    }
    return faults;
}
