/*
 * Builds the scenes and the input that UI tests run on. Element strings are joined into one scene
 * text, LoadCanvas loads it with a recorder beside the canvas, and pointer events are pushed first
 * and take effect when a frame is stepped. Screen size, input and event system state outlive a
 * single test, so SetUp and TearDown both set or reset them.
 */
#include "UiTestSupport.h"

#include "engine/Scenario.h"
#include "engine/core/EngineContext.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UIEventSystem.h"

// Bindings in the scene text refer to these methods by the quoted names, so renaming one means
// changing the JSON that uses it.
void UiRecorder::Reflect(Reflector<UiRecorder>& r) {
    r.method("Record", &UiRecorder::Record)
        .method("Value", &UiRecorder::Value)
        .method("Flag", &UiRecorder::Flag)
        .method("Typed", &UiRecorder::Typed);
}
LONGSHOT_COMPONENT(UiRecorder)

void UiTest::SetUp() {
    EngineTest::SetUp();
    // Saved before SetScreen, or TearDown would put back 1280x720 instead of the earlier size.
    savedW_ = EngineContext::Get().screenWidth;
    savedH_ = EngineContext::Get().screenHeight;
    SetScreen(1280, 720);
    input::ResetState();
    ui::ResetEventSystem();
}

void UiTest::TearDown() {
    EngineTest::TearDown();
    input::ResetState();
    ui::ResetEventSystem();
    EngineContext::Get().screenWidth = savedW_;
    EngineContext::Get().screenHeight = savedH_;
}

void UiTest::LoadCanvas(const std::string& children, const std::string& canvasFields) {
    // A caller's fields replace the default rather than add to it, so they must bring their own
    // referenceResolution if one is wanted.
    std::string fields = canvasFields.empty() ? R"("referenceResolution": [1280, 720])" : canvasFields;
    std::string json = R"({"objects": [
        {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas", "fields": {)" + fields + R"(}}],
         "children": [)" + children + R"(]},
        {"id": "rec", "name": "Recorder", "components": [{"type": "UiRecorder"}]}
    ]})";
    auto roots = LoadSceneText(json);
    ASSERT_FALSE(roots.empty()) << "scene did not load";
    // Goes through the whole log, so an error logged earlier in the test fails here too.
    for (auto& [level, line] : logs.lines()) ASSERT_NE(level, LogLevel::Error) << line;
}

void UiTest::ResetScene() {
    World::Get().NotifySceneUnloading();
    World::Get().DestroyAll();
    input::ResetState();
    ui::ResetEventSystem();
}

UiRecorder* UiTest::recorder() const {
    GameObject* go = FindObjectByPath("Recorder");
    return go ? go->GetComponent<UiRecorder>() : nullptr;
}

GameObject* UiTest::Find(const std::string& path) { return FindObjectByPath(path); }

void UiTest::Pointer(InputEventType type, int id, Vector2 p) {
    InputEvent e;
    e.type = type;
    e.pointerId = id;
    e.position = p;
    PushInputEvent(e);
}

void UiTest::Tap(Vector2 p, int pointer) {
    Pointer(InputEventType::PointerDown, pointer, p);
    Pointer(InputEventType::PointerUp, pointer, p);
    Step();
}

// Gives the zero vector when the object or its RectTransform is absent; a missing object also
// fails the test.
Vector2 UiTest::CenterOf(const std::string& path) {
    GameObject* go = Find(path);
    EXPECT_NE(go, nullptr) << path;
    auto* rt = go ? go->GetComponent<RectTransform>() : nullptr;
    return rt ? rt->screenCenter() : Vector2{};
}

void UiTest::SetScreen(int w, int h) {
    EngineContext::Get().screenWidth = w;
    EngineContext::Get().screenHeight = h;
}

// Name, components and children are pasted in unescaped, so they must already be valid JSON
// pieces, with list entries separated by commas.
std::string UiTest::Element(const std::string& name, Vector2 pos, Vector2 size, const std::string& components,
                            const std::string& children) {
    std::string rt = R"({"type": "RectTransform", "fields": {"anchoredPosition": [)" + std::to_string(pos.x) + ", " +
                     std::to_string(pos.y) + R"(], "sizeDelta": [)" + std::to_string(size.x) + ", " +
                     std::to_string(size.y) + "]}}";
    std::string comps = components.empty() ? rt : rt + ", " + components;
    return R"({"name": ")" + name + R"(", "components": [)" + comps + R"(], "children": [)" + children + "]}";
}
