/*
 * Runs UI controls through simulated input and checks what they report, how they look and what
 * they hand to the renderer. A test builds its scene from JSON text, pushes pointer or key events,
 * and steps the frame loop before it looks at the result. Bindings in the scene call a recorder
 * object, whose lists grow in call order, so an expectation covers the whole scene so far and not
 * just the last event. Positions are screen pixels around the centre (640, 360). Later groups
 * cover sliders, text fields, steering by touch, the draw list and sprite loading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "UiTestSupport.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Sprites.h"
#include "engine/ui/UIDraw.h"
#include "platform/Input.h"

namespace {

using Strings = std::vector<std::string>;

// A button with an image that records its name when clicked.
std::string ButtonJson(const std::string& name, Vector2 pos, const std::string& buttonFields = "",
                       const std::string& imageFields = "", const std::string& extra = "") {
    // The binding passes the button's own name to the recorder, so the recorded calls read as the
    // order of clicks.
    std::string bf = R"("onClick": [{"target": "#rec", "method": "Record", "arg": ")" + name + R"("}])";
    // The comma is added only when there is something to follow it, since JSON allows no trailing
    // comma.
    if (!buttonFields.empty()) bf += ", " + buttonFields;
    std::string comps = R"({"type": "Image", "fields": {)" + imageFields + R"(}}, {"type": "Button", "fields": {)" + bf + "}}";
    if (!extra.empty()) comps += ", " + extra;
    return UiTest::Element(name, pos, {300, 200}, comps);
}

// Back spans x 490..790 and Front 540..840 around the screen centre (640, 360).
const Vector2 kOverlap{700, 360}, kBackOnly{510, 360}, kFrontOnly{820, 360}, kEmpty{100, 600};

class EventSystemTest : public UiTest {};

TEST_F(EventSystemTest, LaterSiblingTakesTheClickWhereButtonsOverlap) {
    LoadCanvas(ButtonJson("Back", {0, 0}) + "," + ButtonJson("Front", {50, 0}));
    // x 700 lies in both buttons, which share 540 to 790. Front wins because it comes later among
    // the siblings.
    Tap(kOverlap);
    Tap(kBackOnly);
    Tap(kFrontOnly);
    Tap(kEmpty);
    EXPECT_EQ(recorder()->calls, (Strings{"Front", "Back", "Front"}));

    // Reordering the siblings changes who is on top.
    Find("Canvas/Back")->transform()->SetAsLastSibling();
    // The same point now goes to Back, so the order is taken from the current hierarchy and not
    // from the one that was loaded.
    Tap(kOverlap);
    EXPECT_EQ(recorder()->calls.back(), "Back");
}

TEST_F(EventSystemTest, HigherCanvasSortOrderIsOnTop) {
    // Top is written first, so file order alone would put Bottom over it; only the sort order
    // makes A win.
    std::string json = R"({"objects": [
        {"name": "Top", "components": [{"type": "Canvas", "fields": {"sortOrder": 5}}], "children": [)" +
                       ButtonJson("A", {0, 0}) + R"(]},
        {"name": "Bottom", "components": [{"type": "Canvas", "fields": {"sortOrder": 0}}], "children": [)" +
                       ButtonJson("B", {0, 0}) + R"(]},
        {"id": "rec", "name": "Recorder", "components": [{"type": "UiRecorder"}]}]})";
    ASSERT_FALSE(LoadSceneText(json).empty());
    Tap({640, 360});
    EXPECT_EQ(recorder()->calls, (Strings{"A"}));
    // Going below Bottom's 0 swaps the two canvases at once, without a reload.
    Get<Canvas>("Top")->sortOrder = -1;
    Tap({640, 360});
    EXPECT_EQ(recorder()->calls, (Strings{"A", "B"}));
}

TEST_F(EventSystemTest, ANonInteractableButtonOnTopBlocksWithoutReacting) {
    LoadCanvas(ButtonJson("Back", {0, 0}) + "," + ButtonJson("Front", {50, 0}, R"("interactable": false)"));
    Tap(kOverlap);
    Tap(kFrontOnly);
    // Front does not react, and Back behind it gets nothing either, even at the shared point.
    EXPECT_TRUE(recorder()->calls.empty());
    Tap(kBackOnly);
    EXPECT_EQ(recorder()->calls, (Strings{"Back"}));
    EXPECT_TRUE(EventSystem::IsPointerOverUI(0));

    Get<Button>("Canvas/Front")->SetInteractable(true);
    Tap(kOverlap);
    EXPECT_EQ(recorder()->calls.back(), "Front");
}

TEST_F(EventSystemTest, WhatIsIgnoredLetsThePointerThrough) {
    struct Case {
        const char* name;
        std::function<void(GameObject* front)> change;
        Strings overlapCalls;
    };
    // The first four changes take Front out of the hit test, so Back gets the click. The last two
    // leave its image in the way, so the click is swallowed and the list stays empty.
    const Case cases[] = {
        {"image not a raycast target", [](GameObject* f) { f->GetComponent<Image>()->raycastTarget = false; }, {"Back"}},
        {"object inactive", [](GameObject* f) { f->SetActive(false); }, {"Back"}},
        {"image disabled", [](GameObject* f) { f->GetComponent<Image>()->SetEnabled(false); }, {"Back"}},
        {"group blocks no raycasts", [](GameObject* f) { f->AddComponent<CanvasGroup>()->blocksRaycasts = false; }, {"Back"}},
        // The image still stops the pointer; only the button is switched off.
        {"button disabled", [](GameObject* f) { f->GetComponent<Button>()->SetEnabled(false); }, {}},
        {"group not interactable", [](GameObject* f) { f->AddComponent<CanvasGroup>()->interactable = false; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadCanvas(ButtonJson("Back", {0, 0}) + "," + ButtonJson("Front", {50, 0}));
        c.change(Find("Canvas/Front"));
        Tap(kOverlap);
        EXPECT_EQ(recorder()->calls, c.overlapCalls);
        // Every case changes the scene and compares the full list of calls, so each needs a scene
        // and a recorder of its own.
        ResetScene();
    }
}

TEST_F(EventSystemTest, ClickNeedsTheReleaseOverThePressedControl) {
    LoadCanvas(ButtonJson("Back", {0, 0}, "", "", R"({"type": "EventTrigger", "fields": {
        "onPointerDown": [{"target": "#rec", "method": "Record", "arg": "down"}],
        "onPointerUp": [{"target": "#rec", "method": "Record", "arg": "up"}]}})"));
    Pointer(InputEventType::PointerDown, 0, kBackOnly);
    Step();
    EXPECT_TRUE(Get<Button>("Canvas/Back")->isPressed());
    // The pointer leaves and lets go within one frame, so the release must be judged by where it
    // happens and not by where the press was.
    Pointer(InputEventType::PointerMove, 0, kEmpty);
    Pointer(InputEventType::PointerUp, 0, kEmpty);
    Step();
    // Released away: no click, but the release still reached the handler.
    EXPECT_EQ(recorder()->calls, (Strings{"down", "up"}));
    EXPECT_FALSE(Get<Button>("Canvas/Back")->isPressed());

    Pointer(InputEventType::PointerDown, 0, kBackOnly);
    // Leaving the button and coming back before the release still makes a click. The release point
    // differs from the press point but lies inside Back.
    Pointer(InputEventType::PointerMove, 0, kEmpty);
    Pointer(InputEventType::PointerMove, 0, {600, 380});
    Pointer(InputEventType::PointerUp, 0, {600, 380});
    Step();
    // The last two entries also fix the order: the release handler runs before the click.
    EXPECT_EQ(recorder()->calls, (Strings{"down", "up", "down", "up", "Back"}));
}

TEST_F(EventSystemTest, HoldHandlersPairEveryPressWithARelease) {
    std::string hold = Element("Hold", {0, 0}, {200, 200}, R"({"type": "Image"},
        {"type": "PointerDownHandler", "fields": {"onPointerDown": [{"target": "#rec", "method": "Record", "arg": "hold"}]}},
        {"type": "PointerUpHandler", "fields": {"onPointerUp": [{"target": "#rec", "method": "Record", "arg": "let go"}]}})");
    LoadCanvas(hold);
    Pointer(InputEventType::PointerDown, 4, {640, 360});
    // Three frames of holding record a single "hold", so the press does not repeat.
    Step(3);
    EXPECT_EQ(recorder()->calls, (Strings{"hold"}));
    // Hidden while held (the scope turned off): the release must still end the hold.
    Find("Canvas/Hold")->SetActive(false);
    Step();
    // The object is inactive by now. The test does not tell whether the hiding or this release
    // ends the hold, only that exactly one "let go" is recorded.
    Pointer(InputEventType::PointerUp, 4, {640, 360});
    Step();
    EXPECT_EQ(recorder()->calls, (Strings{"hold", "let go"}));
    // No press, no release.
    Pointer(InputEventType::PointerUp, 4, {640, 360});
    Step();
    EXPECT_EQ(recorder()->calls.size(), 2u);
}

TEST_F(EventSystemTest, ButtonTintShowsItsState) {
    LoadCanvas(ButtonJson("B", {0, 0}, R"("colors": {"normalColor": [1, 1, 1, 1], "pressedColor": [0.5, 0.5, 0.5, 1],
        "disabledColor": [0.2, 0.2, 0.2, 0.5]})", R"("color": [1, 0, 0, 1])"));
    auto* img = Get<Image>("Canvas/B");
    Step();
    // The tint is kept apart from the image's own colour, which is red here, so white means
    // unchanged.
    EXPECT_EQ(img->tint_, Color(1, 1, 1, 1));
    Pointer(InputEventType::PointerDown, 1, {640, 360});
    Step();
    EXPECT_EQ(img->tint_, Color(0.5f, 0.5f, 0.5f, 1));
    Pointer(InputEventType::PointerUp, 1, {640, 360});
    Step();
    EXPECT_EQ(img->tint_, Color(1, 1, 1, 1));
    Get<Button>("Canvas/B")->SetInteractable(false);
    // No Step comes between the call and this check: locking the button has to change the tint at
    // once.
    EXPECT_EQ(img->tint_, Color(0.2f, 0.2f, 0.2f, 0.5f));

    std::vector<ui::UIDrawItem> items;
    ui::CollectUIDrawItems(items);
    ASSERT_EQ(items.size(), 1u);
    // Image colour times tint, channel by channel: (1, 0, 0, 1) by (0.2, 0.2, 0.2, 0.5) gives
    // (0.2, 0, 0, 0.5).
    EXPECT_EQ(items[0].color, Color(0.2f, 0, 0, 0.5f));
}

TEST_F(EventSystemTest, ToggleFlipsOnClick) {
    std::string toggle = Element("T", {0, 0}, {100, 100}, R"({"type": "Image"}, {"type": "Toggle", "fields": {
        "isOn": false, "onValueChanged": [{"target": "#rec", "method": "Flag"}]}})");
    LoadCanvas(toggle);
    auto* t = Get<Toggle>("Canvas/T");
    EXPECT_FALSE(t->isOn());
    Tap({640, 360});
    EXPECT_TRUE(t->isOn());
    Tap({640, 360});
    // This switches the toggle on again silently, so the list below still ends with the "off" of
    // the second tap.
    t->SetIsOnWithoutNotify(true);
    EXPECT_EQ(recorder()->calls, (Strings{"on", "off"}));
}

// Loads a slider 400 wide whose fill is nested two levels down, inside an area that stretches with
// the slider.
class SliderTest : public UiTest {
protected:
    // The given fields come last in the slider's JSON, right after a comma, so they must not be
    // empty.
    Slider* Load(const std::string& fields) {
        std::string fill = R"({"name": "Fill", "components": [{"type": "RectTransform", "fields": {
            "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}, {"type": "Image"}]})";
        std::string area = R"({"name": "Area", "components": [{"type": "RectTransform", "fields": {
            "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}], "children": [)" + fill + "]}";
        std::string s = Element("S", {0, 0}, {400, 40}, R"({"type": "Image"}, {"type": "Slider", "fields": {
            "fillRect": "#fill", "onValueChanged": [{"target": "#rec", "method": "Value"}], )" + fields + "}}",
                                area);
        // Give the fill an id the slider can refer to.
        size_t at = s.find(R"("name": "Fill")");
        // The binding "#fill" looks an object up by id. If the name were not in the text, insert
        // would throw on npos rather than let a slider without a fill be loaded.
        s.insert(at, R"("id": "fill", )");
        LoadCanvas(s);
        return Get<Slider>("Canvas/S");
    }
};

TEST_F(SliderTest, WholeNumbersRoundAndEveryValueIsClamped) {
    Slider* s = Load(R"("minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 2)");
    ASSERT_NE(s, nullptr);
    struct Case {
        float set, want;
    };
    // Rounding goes to the nearest whole number, then the range applies. Not-a-number becomes the
    // minimum, so it cannot stick in the value.
    const Case cases[] = {{3.4f, 3}, {3.6f, 4}, {-5, 0}, {42, 10}, {10, 10}, {NAN, 0}};
    std::vector<float> expectCalls;
    float last = s->value();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        s->SetValue(c.set);
        EXPECT_EQ(s->value(), c.want);
        // From the loaded 2 the changes are 3, 4, 0, 10 and 0; the second 10 adds nothing. The
        // comparison after the loop also shows that loading the value did not notify.
        if (c.want != last) expectCalls.push_back(c.want);
        last = c.want;
    }
    // Only real changes notify.
    EXPECT_EQ(recorder()->values, expectCalls);

    s->SetWholeNumbers(false);
    s->SetValue(2.5f);
    EXPECT_EQ(s->value(), 2.5f);
    // A new minimum above the value pulls the value up and says so.
    s->SetMinValue(5);
    EXPECT_EQ(s->value(), 5);
    EXPECT_EQ(recorder()->values.back(), 5);
    EXPECT_NEAR(s->normalizedValue(), 0, 1e-6);
    s->SetMaxValue(4);  // reversed range: the value stays between the two ends
    // Only the bounds are checked, so the test leaves open which end the value takes.
    EXPECT_GE(s->value(), 4);
    EXPECT_LE(s->value(), 5);
}

TEST_F(SliderTest, LoadedValueIsClampedAndTheFillFollows) {
    Slider* s = Load(R"("minValue": 19, "maxValue": 60, "value": 100)");
    EXPECT_EQ(s->value(), 60);
    auto* fill = Get<RectTransform>("Canvas/S/Area/Fill");
    // The fill shows the value through its right anchor: 1 is a full bar.
    EXPECT_EQ(fill->anchorMax.x, 1);
    s->SetValue(39.5f);
    // (39.5 - 19) / (60 - 19) = 20.5 / 41, which is one half. Leaving out the minimum would give
    // about 0.66.
    EXPECT_NEAR(fill->anchorMax.x, 0.5f, 1e-5);
}

TEST_F(SliderTest, DraggingSetsTheValueFromThePointer) {
    Slider* s = Load(R"("minValue": 0, "maxValue": 100)");
    // The slider spans x 440..840.
    Pointer(InputEventType::PointerDown, 0, {540, 360});
    Step();
    // The press alone sets the value, before any drag: (540 - 440) / 400 is a quarter of the
    // range.
    EXPECT_NEAR(s->value(), 25, 1e-3);
    Pointer(InputEventType::PointerMove, 0, {740, 380});
    Step();
    EXPECT_NEAR(s->value(), 75, 1e-3);
    // Far beyond the right end the drag still belongs to the slider, and the value stops at the
    // maximum.
    Pointer(InputEventType::PointerMove, 0, {2000, 380});
    Pointer(InputEventType::PointerUp, 0, {2000, 380});
    Step();
    EXPECT_EQ(s->value(), 100);
    // A locked slider ignores the pointer.
    s->SetInteractable(false);
    // A reacting slider would go to 5 here, since x 460 is 20 of 400 pixels along.
    Tap({460, 360});
    EXPECT_EQ(s->value(), 100);
}

class InputFieldTest : public UiTest {
protected:
    // A limit of 0 means no limit, as the second test below relies on. The label gets its id by
    // the same text insertion as the slider's fill.
    InputField* Load(int limit) {
        std::string label = Element("Label", {0, 0}, {300, 40}, R"({"type": "Text"})");
        size_t at = label.find(R"("name": "Label")");
        label.insert(at, R"("id": "label", )");
        std::string field = Element("Field", {0, 0}, {300, 40}, R"({"type": "Image"}, {"type": "InputField", "fields": {
            "textComponent": "#label", "characterLimit": )" + std::to_string(limit) + R"(,
            "onValueChanged": [{"target": "#rec", "method": "Record", "arg": "changed"}],
            "onEndEdit": [{"target": "#rec", "method": "Typed"}]}})", label);
        LoadCanvas(field);
        return Get<InputField>("Canvas/Field");
    }
    // The whole string travels as one event, so it counts as a single change however long it is.
    static void Type(const std::string& s) {
        InputEvent e;
        e.type = InputEventType::TextInput;
        e.text = s;
        PushInputEvent(e);
    }
    // Press and release are queued together and handled in the same step.
    static void Press(KeyCode k) {
        InputEvent e;
        e.type = InputEventType::KeyDown;
        e.key = k;
        PushInputEvent(e);
        e.type = InputEventType::KeyUp;
        PushInputEvent(e);
    }
};

TEST_F(InputFieldTest, TypingRespectsTheLimitAndEndsOnReturn) {
    InputField* f = Load(8);
    ASSERT_NE(f, nullptr);
    Type("ignored");  // not focused yet
    Step();
    EXPECT_EQ(f->text(), "");

    Tap({640, 360});
    EXPECT_TRUE(f->isFocused());
    EXPECT_TRUE(EventSystem::textInputActive());
    EXPECT_EQ(EventSystem::currentSelected(), Find("Canvas/Field"));
    // The limit of 8 is reached at the umlaut, so the rest is dropped. The newline inside typed
    // text does not end the edit, because the Backspace below still works.
    Type("Hello W\xC3\xB6rld\n");
    Step();
    EXPECT_EQ(f->text(), "Hello W\xC3\xB6");  // eight characters, the umlaut counting as one
    EXPECT_EQ(Get<Text>("Canvas/Field/Label")->text, f->text());
    // The umlaut is two bytes in UTF-8. Removing just the last byte would leave broken text
    // behind.
    Press(KeyCode::Backspace);
    Step();
    EXPECT_EQ(f->text(), "Hello W");
    Press(KeyCode::Return);
    Step();
    EXPECT_FALSE(f->isFocused());
    // The end of the edit reports the final text once, while the change handler ran for each edit
    // on the way.
    EXPECT_EQ(recorder()->texts, (Strings{"Hello W"}));
    EXPECT_EQ(recorder()->calls.size(), 2u);  // one change for the typed text, one for the backspace
}

TEST_F(InputFieldTest, PressingElsewhereEndsEditing) {
    InputField* f = Load(0);
    Tap({640, 360});
    Type("<b>name</b>");
    Step();
    EXPECT_EQ(f->text(), "<b>name</b>");
    // Rich text is off on the label, so tags a player types are shown as characters and not
    // applied.
    EXPECT_FALSE(Get<Text>("Canvas/Field/Label")->richText);
    Tap({50, 50});
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(EventSystem::currentSelected(), nullptr);
    EXPECT_EQ(recorder()->texts, (Strings{"<b>name</b>"}));
    f->SetText("0123456789");
    EXPECT_EQ(f->text(), "0123456789");
    // The limit is a plain field; the next SetText applies it, cutting eight characters to four.
    f->characterLimit = 4;
    f->SetText("abcdefgh");
    EXPECT_EQ(f->text(), "abcd");
}

class TouchAxesTest : public UiTest {};

TEST_F(TouchAxesTest, ADragThatBeginsOnAButtonDoesNotSteer) {
    LoadCanvas(ButtonJson("Fire", {0, 0}) + "," +
               Element("Decor", {-400, 0}, {200, 200}, R"({"type": "Image"})"));
    // The drag distance that makes an axis read 1, so the tests hold whatever its value is.
    const float unit = TouchAxes::pixelsPerUnit();
    struct Case {
        const char* name;
        Vector2 start;
        float expectX;
    };
    // The plain image has no control on it, so a drag that starts there steers just as one on
    // empty screen does. What matters is a control under the press, not a picture.
    const Case cases[] = {
        {"on the button", {640, 360}, 0},
        {"on empty screen", {1000, 600}, 3},
        {"on a plain image", {240, 360}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pointer(InputEventType::PointerDown, 0, c.start);
        Step();
        Pointer(InputEventType::PointerMove, 0, c.start + Vector2(unit, 0));
        // Both moves land in one frame and are summed by distance: one unit and then two more read
        // 3, the full way from the start.
        Pointer(InputEventType::PointerMove, 0, c.start + Vector2(3 * unit, 0));
        Step();
        EXPECT_NEAR(Input::GetAxis("Mouse X"), c.expectX, 1e-4);
        EXPECT_EQ(Input::GetAxis("Mouse Y"), 0.0f);
        // Released off the button (it spans x 490..790).
        Pointer(InputEventType::PointerUp, 0, c.start + Vector2(3 * unit, 0));
        // The extra frame lets the axes settle, so one case does not leak into the next.
        Step(2);
    }
    // The drag off the button was no click either.
    EXPECT_TRUE(recorder()->calls.empty());

    // A locked button still keeps its finger from steering.
    Get<Button>("Canvas/Fire")->SetInteractable(false);
    Pointer(InputEventType::PointerDown, 0, {640, 360});
    Step();
    Pointer(InputEventType::PointerMove, 0, {640 + unit, 360});
    Step();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
}

TEST_F(TouchAxesTest, AxesAreProportionalToTheDrag) {
    LoadCanvas("");
    const float unit = TouchAxes::pixelsPerUnit();
    // The range from a quarter unit to three units shows a straight line: no dead zone at the
    // small end and no speed-up at the large one.
    for (float k : {0.25f, 1.0f, 3.0f}) {
        SCOPED_TRACE(k);
        Pointer(InputEventType::PointerDown, 2, {600, 300});
        Step();
        // The same distance on both axes but with opposite signs, so swapped or flipped axes would
        // show.
        Pointer(InputEventType::PointerMove, 2, {600 - k * unit, 300 + k * unit});
        Step();
        EXPECT_NEAR(Input::GetAxis("Mouse X"), -k, 1e-4);
        EXPECT_NEAR(Input::GetAxis("Mouse Y"), k, 1e-4);
        Pointer(InputEventType::PointerUp, 2, {600 - k * unit, 300 + k * unit});
        Step(2);
        EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    }
}

TEST_F(EventSystemTest, DrawItemsComeBackToFrontWithInheritedAlpha) {
    std::string panel = R"({"name": "Panel", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [400, 400]}},
        {"type": "CanvasGroup", "fields": {"alpha": 0.5}}, {"type": "Image", "fields": {"color": [0, 0, 1, 1]}}],
        "children": [)" + Element("Label", {0, 0}, {200, 50}, R"({"type": "Text", "fields": {"text": "Hi", "color": "#ff0000"}})") +
                        "," + Element("Ghost", {0, 0}, {10, 10}, R"({"type": "Image", "fields": {"color": [1, 1, 1, 0]}})") + "]}";
    LoadCanvas(panel);
    std::vector<ui::UIDrawItem> items;
    ui::CollectUIDrawItems(items);
    ASSERT_EQ(items.size(), 2u);  // the fully transparent image is left out
    EXPECT_EQ(items[0].kind, ui::UIDrawItem::Kind::Image);
    // The panel's own alpha of 1 is halved by the group. The parent's image comes before the
    // child's text because it is drawn behind it.
    EXPECT_EQ(items[0].color, Color(0, 0, 1, 0.5f));
    // A plain rectangle is two triangles of three corners each.
    EXPECT_EQ(items[0].triangles.size(), 6u);
    EXPECT_EQ(items[1].kind, ui::UIDrawItem::Kind::Text);
    ASSERT_TRUE(items[1].text);
    ASSERT_EQ(items[1].text->glyphs.size(), 2u);
    // The label has no group of its own; the half alpha comes down from the panel.
    EXPECT_EQ(items[1].text->glyphs[0].color, Color(1, 0, 0, 0.5f));
    // Glyphs sit inside the label's rectangle (centred on the screen, 200x50).
    for (const auto& g : items[1].text->glyphs) {
        // The label spans x 540 to 740 and ends at y 385; one pixel of slack is left for glyph
        // edges.
        EXPECT_GE(g.rect.x, 540 - 1);
        EXPECT_LE(g.rect.y + g.rect.height, 385 + 1);
    }
    // The layout is reused while nothing changes.
    std::vector<ui::UIDrawItem> again;
    ui::CollectUIDrawItems(again);
    // The same pointer, not just equal content: the second pass must not lay the text out again.
    EXPECT_EQ(again[1].text.get(), items[1].text.get());
}

TEST_F(EventSystemTest, CollectingIntoTheSameListAfterAChangeMatchesAFreshList) {
    LoadCanvas(Element("Pic", {0, 0}, {100, 100}, R"({"type": "Image", "fields": {"sprite": "builtin:scope_overlay"}})") +
               "," + Element("Label", {0, 100}, {200, 50}, R"({"type": "Text", "fields": {"text": "Hi"}})"));
    GameObject* pic = Get<Image>("Canvas/Pic")->gameObject();
    std::vector<ui::UIDrawItem> items;
    ui::CollectUIDrawItems(items);
    ASSERT_EQ(items.size(), 2u);
    pic->SetActive(false);  // the label's item now takes the image's place in the list
    // The list is reused, and slot 0 held an image before. A sprite or triangles left over from it
    // would be drawn along with the text.
    ui::CollectUIDrawItems(items);
    std::vector<ui::UIDrawItem> fresh;
    ui::CollectUIDrawItems(fresh);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(items[0].kind, ui::UIDrawItem::Kind::Text);
    EXPECT_FALSE(items[0].sprite);
    EXPECT_TRUE(items[0].triangles.empty());
    // Compared with a list that never held the image, so a leftover in the reused one shows as a
    // difference.
    EXPECT_EQ(items[0].text.get(), fresh[0].text.get());
    EXPECT_EQ(items[0].rect, fresh[0].rect);
    // The opposite change: slot 0 turns from text back into an image and must lose its text.
    pic->SetActive(true);
    ui::CollectUIDrawItems(items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, ui::UIDrawItem::Kind::Image);
    EXPECT_EQ(items[0].triangles.size(), 6u);
    EXPECT_FALSE(items[0].text);
    EXPECT_TRUE(items[0].sprite);
}

TEST_F(EventSystemTest, PointerOverUIFollowsRaycastTargets) {
    LoadCanvas(ButtonJson("B", {0, 0}));
    Pointer(InputEventType::PointerMove, 0, {640, 360});
    Step();
    EXPECT_TRUE(EventSystem::IsPointerOverUI(0));
    EXPECT_TRUE(EventSystem::IsPointerOverUI());
    // Pointer 0 leaves the button while pointer 3 presses it, so each id has to be tracked on its
    // own.
    Pointer(InputEventType::PointerMove, 0, kEmpty);
    Pointer(InputEventType::PointerDown, 3, {640, 360});
    Step();
    EXPECT_FALSE(EventSystem::IsPointerOverUI(0));
    EXPECT_TRUE(EventSystem::IsPointerOverUI(3));
    // True although pointer 0 is off the UI, so -1 is not another name for pointer 0. An id that
    // was never used, such as 9, is over nothing.
    EXPECT_TRUE(EventSystem::IsPointerOverUI(-1));
    EXPECT_FALSE(EventSystem::IsPointerOverUI(9));
}

}  // namespace

namespace {

TEST_F(EventSystemTest, ControlsCanDriveEachOtherThroughBindings) {
    std::string play = ButtonJson("Play", {0, 0});
    // Position 1 is just behind the opening brace, so the id becomes the object's first field.
    play.insert(1, R"("id": "play", )");
    std::string toggle = Element("Allow", {0, 200}, {100, 100}, R"({"type": "Image"}, {"type": "Toggle", "fields": {
        "isOn": true, "onValueChanged": [{"target": "#play/Button", "method": "SetInteractable"}]}})");
    LoadCanvas(play + "," + toggle);
    auto* button = Get<Button>("Canvas/Play");
    // The binding has no fixed argument, so the toggle's new value is passed on: the first tap
    // gives false and locks Play, and the next one gives true and unlocks it.
    Tap(CenterOf("Canvas/Allow"));
    EXPECT_FALSE(button->interactable());
    Tap({640, 360});
    EXPECT_TRUE(recorder()->calls.empty());
    Tap(CenterOf("Canvas/Allow"));
    Tap({640, 360});
    EXPECT_EQ(recorder()->calls, (Strings{"Play"}));
}

TEST_F(EventSystemTest, AContentSpriteOfAHeadlessRunHoldsItsSizeAndDecodesWhenDrawn) {
    // Nothing draws in a headless run: the picture's header gives its size, and its pixels are
    // decoded only when a renderer asks for them.
    LoadCanvas(Element("Card", {0, 0}, {600, 400}, R"({"type": "Image", "fields": {"sprite": "menus/ui/card_large.png"}})"));
    auto* img = Get<Image>("Canvas/Card");
    ASSERT_TRUE(img->sprite && img->sprite->image);
    EXPECT_EQ(img->sprite->width(), 900);
    EXPECT_EQ(img->sprite->height(), 600);
    // The size is already known while the pixel buffer is still empty, so code that reads pixels
    // has to go through SpritePixels.
    EXPECT_TRUE(img->sprite->image->rgba.empty());
    auto pixels = ui::SpritePixels(*img->sprite);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 900);
    ASSERT_EQ(pixels->rgba.size(), (size_t)900 * 600 * 4);
    // Row 300, column 450 is the middle of 900 by 600. Four bytes make a pixel, and the offset of
    // 3 picks its alpha.
    EXPECT_GT(pixels->rgba[((size_t)300 * 900 + 450) * 4 + 3], 200) << "the card's middle is opaque";
    // A built-in sprite is made whole, headless or not.
    auto ring = ui::BuiltinSprite("ring");
    ASSERT_TRUE(ring);
    // The same pointer comes back, so nothing is decoded or copied for it.
    EXPECT_EQ(ui::SpritePixels(*ring), ring->image);
}

TEST_F(EventSystemTest, SpritesComeFromContentOrTheBuiltIns) {
    LoadCanvas(Element("Scope", {0, 0}, {720, 720}, R"({"type": "Image", "fields": {"sprite": "builtin:scope_overlay",
        "preserveAspect": true}})"));
    auto* img = Get<Image>("Canvas/Scope");
    ASSERT_TRUE(img->sprite && img->sprite->image);
    // A reference into the loaded sprite, so alphaAt is used only before the scene is reset below.
    const ImageData& pic = *img->sprite->image;
    auto alphaAt = [&](float u, float v) {  // u, v in [0, 1] from the top left
        // The clamp keeps u or v of 1 on the last column or row instead of one past it.
        int x = std::min(pic.width - 1, (int)(u * pic.width)), y = std::min(pic.height - 1, (int)(v * pic.height));
        return pic.rgba[((size_t)y * pic.width + x) * 4 + 3];
    };
    EXPECT_EQ(alphaAt(0.01f, 0.01f), 255);  // outside the lens
    EXPECT_EQ(alphaAt(0.65f, 0.35f), 0);    // clear glass
    EXPECT_GT(alphaAt(0.5f, 0.5f), 128);    // the cross at the centre
    EXPECT_GT(alphaAt(0.5f, 0.85f), 128);   // a thick post

    std::vector<ui::UIDrawItem> items;
    ui::CollectUIDrawItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].sprite, img->sprite);

    ResetScene();
    // Old messages are dropped so that the checks below can match only what this load logs.
    logs.Clear();
    std::string json = R"({"objects": [{"name": "C", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bad", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"sprite": "builtin:nope"}}]},
        {"name": "Missing", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"sprite": "sprites/none.png"}}]}]}]})";
    // Both names must be logged, so the first bad sprite must not keep the second from being
    // tried.
    LoadSceneText(json);
    EXPECT_TRUE(Logged("builtin:nope"));
    EXPECT_TRUE(Logged("sprites/none.png"));
}

}  // namespace

namespace {

TEST_F(EventSystemTest, ACancelledPressEndsWithoutAClick) {
    LoadCanvas(ButtonJson("B", {0, 0}, "", "", R"({"type": "EventTrigger", "fields": {
        "onPointerUp": [{"target": "#rec", "method": "Record", "arg": "up"}]}})"));
    Pointer(InputEventType::PointerDown, 0, {640, 360});
    Step();
    EXPECT_TRUE(Get<Button>("Canvas/B")->isPressed());
    // Drops the press without a release event, so the button must come up by itself on the next
    // step.
    input::CancelAll();
    Step();
    EXPECT_FALSE(Get<Button>("Canvas/B")->isPressed());
    // The real release arrives late. It must not click, and the single "up" shows that the handler
    // ran once over both the cancel and this release.
    Pointer(InputEventType::PointerUp, 0, {640, 360});
    Step();
    EXPECT_EQ(recorder()->calls, (Strings{"up"}));
}

}  // namespace
