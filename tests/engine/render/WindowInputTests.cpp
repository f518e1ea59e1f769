// The window turns SDL's events into the engine's raw input: the mouse acts as touch 0 with
// the origin at the lower left, fingers are pointers 1 and up, keys and text pass on, Escape
// is also Back, closing the window quits.
#include <SDL.h>

#include "RenderFixture.h"
#include "engine/core/EngineContext.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Window.h"

namespace {

class WindowInputTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Pumping first moves what the system has waiting into SDL's queue, where the flush can
        // drop it. In the other order such events would turn up in the first frame and break the
        // exact counts in the tests.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // The quit flag lives in the global engine context, so ClosingTheWindowQuits would
        // otherwise leave it set for the tests after it.
        EngineContext::Get().quitting = false;
        RenderTest::TearDown();
    }
    // Runs one frame and returns the raw events the input phase saw.
    std::vector<InputEvent> Frame() {
        // The pushed events wait in SDL's queue until this step takes them in. The list covers
        // that one frame only, so events from an earlier call do not appear again.
        Step(1);
        return input::FrameEvents();
    }
    static void Mouse(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        // Device 0 is an ordinary mouse. SDL marks mouse events it makes up from touches with
        // SDL_TOUCH_MOUSEID instead.
        e.button.which = 0;
        SDL_PushEvent(&e);
    }
    static void Motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = 0;
        SDL_PushEvent(&e);
    }
    // Only the key code and the repeat flag are filled in; the scan code stays 0, so the
    // translation has to work from the key code.
    static void Key(Uint32 type, SDL_Keycode k, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        e.key.repeat = repeat ? 1 : 0;
        SDL_PushEvent(&e);
    }
    // SDL gives finger positions as shares of the window, 0 to 1, with y growing downward.
    static void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
};

TEST_F(WindowInputTest, MouseIsPointerZeroFromTheLowerLeft) {
    Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    Motion(30, 40);
    Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 40);
    Motion(50, 50);  // no button held: a hover move, which keeps the mouse position current
    auto ev = Frame();
    // Fatal on a wrong count, because the loop and the checks below index the list directly.
    ASSERT_EQ(ev.size(), 4u);
    const InputEventType want[] = {InputEventType::PointerDown, InputEventType::PointerMove, InputEventType::PointerUp,
                                   InputEventType::PointerMove};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ev[i].type, want[i]) << i;
        EXPECT_EQ(ev[i].pointerId, 0);
    }
    // Positions are pixel centres: x 10 becomes 10.5, and y 20 from the top becomes kHeight - 20.5
    // from the bottom, which is 219.5 on a screen 240 high.
    EXPECT_NEAR(ev[0].position.x, 10.5f, 1e-3f);
    EXPECT_NEAR(ev[0].position.y, kHeight - 20.5f, 1e-3f);
    EXPECT_NEAR(ev[2].position.y, kHeight - 40.5f, 1e-3f);
    EXPECT_NEAR(ev[3].position.x, 50.5f, 1e-3f);
}

TEST_F(WindowInputTest, OtherMouseButtonsArriveAsKeys) {
    Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5);
    Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 5);
    Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 5);
    auto ev = Frame();
    // The middle button is pressed but not released, hence three events. The right button is
    // Mouse1 and the middle one Mouse2.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].type, InputEventType::KeyDown);
    EXPECT_EQ(ev[0].key, KeyCode::Mouse1);
    EXPECT_EQ(ev[1].type, InputEventType::KeyUp);
    EXPECT_EQ(ev[2].key, KeyCode::Mouse2);
}

TEST_F(WindowInputTest, FingersArePointersFromOne) {
    // SDL's finger ids are arbitrary numbers; the engine maps each to the lowest free pointer
    // number from 1, since 0 belongs to the mouse.
    Finger(SDL_FINGERDOWN, 77, 0.25f, 0.25f);
    Finger(SDL_FINGERDOWN, 1234, 0.5f, 1.0f);
    Finger(SDL_FINGERMOTION, 77, 0.5f, 0.5f);
    Finger(SDL_FINGERUP, 77, 0.5f, 0.5f);
    Finger(SDL_FINGERDOWN, 99, 0, 0);  // takes the freed slot
    Finger(SDL_FINGERMOTION, 555, 0, 0);  // never went down: ignored
    auto ev = Frame();
    // Six events went in; the motion of the unknown finger 555 is the one that does not come out.
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].pointerId, 1);
    EXPECT_NEAR(ev[0].position.x, kWidth * 0.25f, 1e-3f);
    // y is turned over: 0.25 from the top is 0.75 of the height from the bottom, and the second
    // finger's 1.0 becomes 0.
    EXPECT_NEAR(ev[0].position.y, kHeight * 0.75f, 1e-3f);
    EXPECT_EQ(ev[1].pointerId, 2);
    EXPECT_NEAR(ev[1].position.y, 0, 1e-3f);
    EXPECT_EQ(ev[2].type, InputEventType::PointerMove);
    EXPECT_EQ(ev[2].pointerId, 1);
    EXPECT_EQ(ev[3].type, InputEventType::PointerUp);
    EXPECT_EQ(ev[4].type, InputEventType::PointerDown);
    // Finger 77 went up before 99 came down, so 99 gets number 1 while finger 1234 keeps number 2.
    EXPECT_EQ(ev[4].pointerId, 1);
}

TEST_F(WindowInputTest, KeysTextAndBack) {
    struct Case { SDL_Keycode sdl; KeyCode key; };
    const Case cases[] = {{SDLK_a, KeyCode::A},         {SDLK_z, KeyCode::Z},          {SDLK_5, KeyCode::Alpha5},
                          {SDLK_SPACE, KeyCode::Space}, {SDLK_F12, KeyCode::F12},      {SDLK_RETURN, KeyCode::Return},
                          {SDLK_LSHIFT, KeyCode::LeftShift}, {SDLK_UP, KeyCode::UpArrow}, {SDLK_BACKSPACE, KeyCode::Backspace}};
    for (const auto& c : cases) {
        Key(SDL_KEYDOWN, c.sdl);
        Key(SDL_KEYDOWN, c.sdl, true);  // auto-repeat is not a new press
        Key(SDL_KEYUP, c.sdl);
        auto ev = Frame();
        // Three key events were pushed; the repeated press is dropped, leaving the down and the
        // up.
        ASSERT_EQ(ev.size(), 2u) << c.sdl;
        EXPECT_EQ(ev[0].type, InputEventType::KeyDown);
        EXPECT_EQ(ev[0].key, c.key);
        EXPECT_EQ(ev[1].type, InputEventType::KeyUp);
        EXPECT_EQ(ev[1].key, c.key);
    }
    Key(SDL_KEYDOWN, SDLK_ESCAPE);
    auto esc = Frame();
    // One press of Escape yields two events in this order: the key itself, then Back.
    ASSERT_EQ(esc.size(), 2u);
    EXPECT_EQ(esc[0].key, KeyCode::Escape);
    EXPECT_EQ(esc[1].type, InputEventType::Back);
    Key(SDL_KEYDOWN, SDLK_AC_BACK);
    auto back = Frame();
    // The system's back key yields Back alone, without a KeyDown beside it.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].type, InputEventType::Back);

    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    // "é" takes two bytes in UTF-8, so this also checks that the text passes on as whole bytes.
    // SDL_strlcpy ends the string within the event's fixed buffer.
    SDL_strlcpy(t.text.text, "é1", sizeof t.text.text);
    SDL_PushEvent(&t);
    auto text = Frame();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].type, InputEventType::TextInput);
    EXPECT_EQ(text[0].text, "é1");
}

TEST_F(WindowInputTest, ClosingTheWindowQuits) {
    // Makes sure the flag is not left over from an earlier test, which would make the check after
    // the frame worthless.
    EXPECT_FALSE(Application::isQuitting());
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    Frame();
    EXPECT_TRUE(Application::isQuitting());
    EXPECT_FALSE(WindowIsOpen());
}

}  // namespace
