// Scenario checks of how things are drawn that no other check sees: the size a text is drawn at
// and the material a mesh wears.
#include <string>

#include "engine/Scenario.h"
#include "platform/Object.h"
#include "platform/Render.h"
#include "platform/UI.h"

using nlohmann::json;

namespace {

// The font size of the Text at a path (else of the first Text below it, a button's label).
std::optional<std::string> ExpectFontSize(const json& step) {
    StepArgs args(step);
    const std::string path = args.text("path");
    const int size = args.integer("size", 0);
    if (args.fault()) return "expectFontSize: " + *args.fault();
    if (!args.has("size")) return "expectFontSize: needs a whole-number \"size\"";
    GameObject* go = FindObjectByPath(path);
    if (!go) return "expectFontSize: no object at path '" + path + "'";
    Text* t = go->GetComponent<Text>();
    if (!t) t = go->GetComponentInChildren<Text>(true);
    if (!t) return "expectFontSize: '" + path + "' has no Text";
    if (t->fontSize == size) return std::nullopt;
    return "expectFontSize: '" + path + "' is drawn at size " + std::to_string(t->fontSize);
}

// The material in the first slot of the MeshRenderer at a path, by name.
std::optional<std::string> ExpectMaterial(const json& step) {
    StepArgs args(step);
    const std::string path = args.text("path");
    const std::string material = args.text("material");
    if (args.fault()) return "expectMaterial: " + *args.fault();
    if (!args.has("material")) return "expectMaterial: needs a \"material\" name";
    GameObject* go = FindObjectByPath(path);
    if (!go) return "expectMaterial: no object at path '" + path + "'";
    auto* r = go->GetComponent<MeshRenderer>();
    if (!r) return "expectMaterial: '" + path + "' has no MeshRenderer";
    const auto m = r->material();
    const std::string have = m ? m->name : "(none)";
    if (have == material) return std::nullopt;
    return "expectMaterial: '" + path + "' wears " + have;
}

const bool kRegistered =
    RegisterScenarioCheck("expectFontSize", ExpectFontSize) && RegisterScenarioCheck("expectMaterial", ExpectMaterial);

}  // namespace
