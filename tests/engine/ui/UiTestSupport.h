// Shared fixture of the UI tests: scenes built from JSON, pointer gestures, a recorder that
// UI bindings call.
#pragma once
#include <string>
#include <vector>

#include "engine/InputEvents.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/UI.h"
#include "support/EngineTest.h"

/// A component whose methods UI bindings call; it remembers every call in order.
class UiRecorder final : public Behaviour {
public:
    void Record(std::string what) { calls.push_back(what); }
    void Value(float v) { values.push_back(v); }
    void Flag(bool on) { calls.push_back(on ? "on" : "off"); }
    void Typed(std::string t) { texts.push_back(t); }
    static void Reflect(Reflector<UiRecorder>& r);
    std::vector<std::string> calls;
    std::vector<float> values;
    std::vector<std::string> texts;
};

class UiTest : public EngineTest {
public:
    /// JSON of a UI object with a RectTransform of this size at this position (centre anchors).
    static std::string Element(const std::string& name, Vector2 pos, Vector2 size, const std::string& components,
                               const std::string& children = "");

protected:
    void SetUp() override;
    void TearDown() override;

    /// Loads a scene whose first root is a 1280x720 canvas holding `children` (JSON object list),
    /// plus a root object "Recorder" (id "rec") with a UiRecorder.
    void LoadCanvas(const std::string& children, const std::string& canvasFields = "");
    /// The recorder of the loaded scene.
    UiRecorder* recorder() const;
    /// Destroys the scene and forgets pointer state, for a table of cases in one test.
    void ResetScene();
    /// An object by path from the scene root ("Canvas/Panel/Button").
    static GameObject* Find(const std::string& path);
    /// Component of type T on the object at path (test fails when absent).
    template <class T>
    static T* Get(const std::string& path) {
        GameObject* go = Find(path);
        EXPECT_NE(go, nullptr) << path;
        return go ? go->GetComponent<T>() : nullptr;
    }

    static void Pointer(InputEventType type, int id, Vector2 p);
    /// Press and release at p within one frame, then run that frame.
    void Tap(Vector2 p, int pointer = 0);
    /// Screen centre of an object's rectangle.
    static Vector2 CenterOf(const std::string& path);
    /// Sets the screen size (restored after the test).
    static void SetScreen(int w, int h);

private:
    int savedW_ = 0, savedH_ = 0;
};
