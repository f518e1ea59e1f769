// The SDL window and GL context, raw input into the engine's event queue, frame pacing, and
// the render phase: cameras, UI, screenshots, swap.
#include "engine/core/SdlLibrary.h"
#include "engine/render/Window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/EngineSystem.h"
#include "engine/Hooks.h"
#include "engine/InputEvents.h"
#include "engine/core/EngineContext.h"
#include "engine/input/InputSystem.h"
#include "engine/render/GL.h"
#include "engine/render/Renderer.h"
#include "platform/Debug.h"
#include "platform/Time.h"
#include "platform/UI.h"

namespace {

// The time is in game seconds; 0 is due at the next rendered frame.
struct ScreenshotRequest {
    std::string path;
    double at;
};

// State shared by the two engine systems and the free functions below. The renderer pointer tells
// whether rendering works, and open is set once start-up has fully succeeded. As headless starts
// out true, a screenshot asked for before start-up is refused.
struct WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool open = false;
    bool offscreen = false;
    bool headless = true;
    std::string unavailable;
    int width = 0, height = 0;  // drawable pixels
    std::unique_ptr<Renderer> renderer;
    std::vector<ScreenshotRequest> shots;
    size_t shotsWritten = 0;
    int f12Count = 0;
    // A value of -1 marks a free slot. Pointer id 0 belongs to the mouse, hence the offset of one.
    std::vector<SDL_FingerID> fingers;  // slot i is pointer id i + 1
    bool mouseDown = false;
    bool passTiming = false;
    GLsync frameFence = nullptr;  // offscreen: marks the end of the frame before the last one
};

// Built on first use, so calls made before start-up, such as SetPassTiming, find valid state.
WindowState& W() {
    static WindowState s;
    return s;
}

// Letters, digits and function keys are mapped by offset, which needs both enums to keep them
// consecutive: SDLK_c is SDLK_a + 2 and becomes KeyCode::A + 2. Keys without a mapping give None,
// which PumpEvents drops.
KeyCode MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return (KeyCode)((int)KeyCode::A + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return (KeyCode)((int)KeyCode::Alpha0 + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return (KeyCode)((int)KeyCode::F1 + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN: case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        default: return KeyCode::None;
    }
}

// Runs once the window exists and again at every size change, so that rendering, input conversion
// and the engine context agree on one size.
void UpdateDrawableSize() {
    auto& s = W();
    int w = 0, h = 0;
    sdl::Get().GL_GetDrawableSize(s.window, &w, &h);
    // A window can report a zero size; at least 1 keeps later ratios and buffers valid.
    s.width = std::max(w, 1);
    s.height = std::max(h, 1);
    EngineContext::Get().screenWidth = s.width;
    EngineContext::Get().screenHeight = s.height;
    // Pixels per inch of the drawable (a high-DPI window has more pixels than points).
    float ddpi = 0;
    int ww = 1, wh = 1;
    sdl::Get().GetWindowSize(s.window, &ww, &wh);
    // Offscreen, or when the display gives no figure, the dpi stays as it was. A 1280 point window
    // with 2560 pixels on a 110 dpi display gives 220.
    if (!s.offscreen && sdl::Get().GetDisplayDPI(sdl::Get().GetWindowDisplayIndex(s.window), &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
        EngineContext::Get().dpi = ddpi * (float)s.width / (float)std::max(ww, 1);
}

// Window points (origin upper left) to drawable pixels (origin lower left).
Vector2 MouseToScreen(int x, int y) {
    auto& s = W();
    int ww = 1, wh = 1;
    sdl::Get().GetWindowSize(s.window, &ww, &wh);
    float sx = (float)s.width / (float)std::max(ww, 1), sy = (float)s.height / (float)std::max(wh, 1);
    // Half a point is added to hit the middle of the point. With 800 by 600 points on 1600 by 1200
    // pixels, (0, 0) becomes (1, 1199).
    return {((float)x + 0.5f) * sx, (float)s.height - ((float)y + 0.5f) * sy};
}

// Gives a finger a small pointer id that lasts until it lifts. If fingers 7 and 9 hold ids 1 and 2
// and 7 lifts, the next new finger gets 1. The first loop must search every slot before a free one
// is taken, or a finger could hold two.
int FingerSlot(SDL_FingerID id, bool create) {
    auto& f = W().fingers;
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i] == id) return (int)i + 1;
    // A move or lift of a finger whose press was not seen has no id, and the caller drops it.
    if (!create) return -1;
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i] == -1) {
            f[i] = id;
            return (int)i + 1;
        }
    f.push_back(id);
    return (int)f.size();
}

void Push(InputEventType type, int pointer, Vector2 pos, KeyCode key = KeyCode::None) {
    InputEvent e;
    e.type = type;
    e.pointerId = pointer;
    e.position = pos;
    e.key = key;
    PushInputEvent(e);
}

// The counter keeps two captures within the same frame from sharing a name.
std::string DesktopScreenshotPath() {
    std::string dir = Application::persistentDataPath() + "/screenshots";
    return dir + "/longshot-" + std::to_string(++W().f12Count) + "-frame" + std::to_string(Time::frameCount()) + ".png";
}

// Empties the SDL queue in one go and translates it into engine input events, in the order they
// happened.
void PumpEvents() {
    auto& s = W();
    SDL_Event ev;
    while (sdl::Get().PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT:
                Application::Quit();
                break;
            case SDL_WINDOWEVENT:
                // SDL sends this event for resizes by the user and by the program alike, so no
                // second case is needed.
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateDrawableSize();
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) Application::Quit();
                // Losing focus must not leave a finger or a hold button pressed.
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    s.mouseDown = false;
                    input::CancelAll();
                }
                break;
            // A mobile system may suspend the app right after this, and the release of a held
            // finger might not arrive.
            case SDL_APP_WILLENTERBACKGROUND:
                s.mouseDown = false;
                input::CancelAll();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (ev.button.which == SDL_TOUCH_MOUSEID) break;  // the finger events carry it
                bool down = ev.type == SDL_MOUSEBUTTONDOWN;
                Vector2 p = MouseToScreen(ev.button.x, ev.button.y);
                if (ev.button.button == SDL_BUTTON_LEFT) {
                    s.mouseDown = down;
                    // The left button acts as pointer 0 beside the fingers, while the right and
                    // middle buttons travel as keys.
                    Push(down ? InputEventType::PointerDown : InputEventType::PointerUp, 0, p);
                } else if (ev.button.button == SDL_BUTTON_RIGHT || ev.button.button == SDL_BUTTON_MIDDLE) {
                    KeyCode k = ev.button.button == SDL_BUTTON_RIGHT ? KeyCode::Mouse1 : KeyCode::Mouse2;
                    Push(down ? InputEventType::KeyDown : InputEventType::KeyUp, 0, p, k);
                }
                break;
            }
            case SDL_MOUSEMOTION:
                // Moves without the button keep the mouse position (hover) current.
                if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
                Push(InputEventType::PointerMove, 0, MouseToScreen(ev.motion.x, ev.motion.y));
                break;
            case SDL_MOUSEWHEEL: {
                if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
                int mx = 0, my = 0;
                // The scroll is placed at the current cursor position, so it can reach whatever
                // lies under the cursor.
                sdl::Get().GetMouseState(&mx, &my);
                InputEvent e;
                e.type = InputEventType::Scroll;
                e.position = MouseToScreen(mx, my);
                // The precise value keeps the fractions of a step that trackpads and smooth wheels
                // send.
                e.scroll = ev.wheel.preciseY;
                PushInputEvent(e);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // A press alone may claim a slot.
                int slot = FingerSlot(ev.tfinger.fingerId, ev.type == SDL_FINGERDOWN);
                if (slot < 0) break;
                // SDL gives touch positions as fractions from the upper left, so y is flipped:
                // (0.25, 0.25) on 800 by 600 becomes (200, 450).
                Vector2 p{ev.tfinger.x * (float)s.width, (1.0f - ev.tfinger.y) * (float)s.height};
                InputEventType t = ev.type == SDL_FINGERDOWN   ? InputEventType::PointerDown
                                   : ev.type == SDL_FINGERUP   ? InputEventType::PointerUp
                                                               : InputEventType::PointerMove;
                Push(t, slot, p);
                // Freed after the event is pushed, so the release still carries the finger's id.
                if (ev.type == SDL_FINGERUP) s.fingers[slot - 1] = -1;
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // A held key yields one KeyDown. Repeated characters still arrive through the text
                // events.
                if (ev.key.repeat) break;
                bool down = ev.type == SDL_KEYDOWN;
                if (ev.key.keysym.sym == SDLK_AC_BACK) {
                    if (down) Push(InputEventType::Back, 0, {});
                    break;
                }
                KeyCode k = MapKey(ev.key.keysym.sym);
                if (k == KeyCode::None) break;
                Push(down ? InputEventType::KeyDown : InputEventType::KeyUp, 0, {}, k);
                // Escape doubles as the back button, so a press sends two events: the key first,
                // then Back.
                if (down && k == KeyCode::Escape) Push(InputEventType::Back, 0, {});
                // Time 0 has already passed, so the capture is taken at the next render.
                if (down && k == KeyCode::F12) RequestScreenshot(DesktopScreenshotPath(), 0);
                break;
            }
            case SDL_TEXTINPUT: {
                InputEvent e;
                e.type = InputEventType::TextInput;
                // The text is UTF-8 and may hold more than one character.
                e.text = ev.text.text;
                PushInputEvent(e);
                break;
            }
            default:
                break;
        }
    }
}

// On failure it returns false with the reason in unavailable and no window left. On success the
// context is current on the calling thread and the drawable size is known.
bool CreateWindowAndContext(const EngineConfig& cfg) {
    auto& s = W();
    std::string why;
    if (!sdl::Open(why)) {
        s.unavailable = why;
        return false;
    }
    // The hint has an effect only if it is set before the video subsystem starts.
    if (cfg.offscreen) sdl::Get().SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (sdl::Get().InitSubSystem(SDL_INIT_VIDEO) != 0) {
        s.unavailable = std::string("SDL video: ") + sdl::Get().GetError();
        return false;
    }
    const char* driver = sdl::Get().GetCurrentVideoDriver();
    // Asks SDL which driver it really chose, since the environment can select one too. Hiding,
    // multisampling, vsync and frame pacing follow this answer, not the config.
    s.offscreen = driver && std::string(driver) == "offscreen";
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.offscreen) flags |= SDL_WINDOW_HIDDEN;
    // On a display the first try asks for four samples a pixel and the second goes without. A
    // failure of either the window or the context leads to the second try.
    for (int attempt = 0; attempt < 2 && !s.window; ++attempt) {
        // Clears the multisample request left by the first try, which would otherwise carry over.
        sdl::Get().GL_ResetAttributes();
#ifdef LONGSHOT_GLES
        sdl::Get().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        sdl::Get().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        sdl::Get().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
        sdl::Get().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        sdl::Get().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        sdl::Get().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
        sdl::Get().GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        sdl::Get().GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        // Smooth silhouettes on a real display; the software rasterizer skips it (and a
        // second attempt drops it when the driver refuses).
        if (!s.offscreen && attempt == 0) {
            sdl::Get().GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
            sdl::Get().GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4);
        }
        s.window = sdl::Get().CreateWindow("Longshot", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(cfg.width, 1),
                                    std::max(cfg.height, 1), flags);
        if (s.window) {
            s.context = sdl::Get().GL_CreateContext(s.window);
            if (!s.context) {
                // The pixel format is fixed when the window is created, so a retry needs a new
                // window. The null pointer also keeps the loop going.
                sdl::Get().DestroyWindow(s.window);
                s.window = nullptr;
            }
        }
    }
    if (!s.window) {
        s.unavailable = std::string("no GL 3.3 context: ") + sdl::Get().GetError();
        sdl::Get().QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    sdl::Get().GL_MakeCurrent(s.window, s.context);
    // On a display the swap waits for vsync. Offscreen there is none to wait for, and PaceOnFence
    // takes over.
    sdl::Get().GL_SetSwapInterval(s.offscreen ? 0 : 1);
    UpdateDrawableSize();
    Debug::Log(std::string("GL ") + (const char*)glGetString(GL_VERSION) + " on " + (const char*)glGetString(GL_RENDERER) +
               (s.offscreen ? " (offscreen)" : ""));
    return true;
}

// Takes things down in reverse order: the fence and the renderer's GL objects need the context,
// and the context needs the window. It also serves a start-up that failed in the renderer.
void DestroyWindow() {
    auto& s = W();
    if (s.frameFence) glDeleteSync(s.frameFence);
    s.frameFence = nullptr;
    if (s.renderer) {
        s.renderer->Shutdown();
        s.renderer.reset();
    }
    if (s.context) sdl::Get().GL_DeleteContext(s.context);
    if (s.window) sdl::Get().DestroyWindow(s.window);
    // The pointer is merely tested here as a sign that video was started; the window itself is
    // already gone.
    if (s.window) sdl::Get().QuitSubSystem(SDL_INIT_VIDEO);
    s.context = nullptr;
    s.window = nullptr;
    s.open = false;
}

// Offscreen there is no vsync, and the software rasterizer queues frame after frame behind the
// main thread until its queue is full; then one frame stalls for the work of several (frame times
// of 20, 20, 100 ms). Waiting for the previous frame to finish after handing over this one keeps
// one frame in flight: the rasterizer still works while the next frame is simulated, and every
// frame's time is its own.
void PaceOnFence() {
    auto& s = W();
    // Placed before the wait, so it marks the end of the frame just issued. Frame 2 creates its
    // own fence, waits for that of frame 1, and leaves its own for frame 3.
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (s.frameFence) {
        // Flushes this frame's commands too, so the rasterizer starts on them at once.
        constexpr GLuint64 kSecond = 1000000000ull;
        static bool warned = false;
        // The wait is capped at one second, so a stuck driver cannot hang the loop. Running out of
        // time is not reported; an outright failure is, once.
        if (glClientWaitSync(s.frameFence, GL_SYNC_FLUSH_COMMANDS_BIT, kSecond) == GL_WAIT_FAILED && !warned) {
            warned = true;
            Debug::LogWarning("offscreen frame pacing: waiting for the previous frame failed");
        }
        glDeleteSync(s.frameFence);
    } else {
        // The first frame has no earlier one to wait for, but its commands still have to be sent
        // off.
        glFlush();
    }
    s.frameFence = fence;
}

// Must run after the frame is drawn and before the swap, because the back buffer's content is
// undefined after swapping.
void WriteDueScreenshots() {
    auto& s = W();
    if (s.shots.empty()) return;
    ImageData img;
    bool captured = false;
    for (size_t i = 0; i < s.shots.size();) {
        // The small margin absorbs rounding: ten steps of 0.1 add up to 0.9999999999999999, which
        // should still count as time 1.
        if (Time::timeAsDouble() + 1e-9 < s.shots[i].at) {
            ++i;
            continue;
        }
        // The pixels are read back once and shared by all requests due in this frame.
        if (!captured) captured = CaptureFrame(img);
        std::string error;
        if (captured && WritePng(s.shots[i].path, img, error)) {
            Debug::Log("screenshot " + s.shots[i].path);
            ++s.shotsWritten;
        } else {
            Debug::LogError("screenshot " + s.shots[i].path + " failed: " + (captured ? error : "no frame"));
        }
        // A request goes whether it was written or failed, so a bad path is not tried again every
        // frame. The index stays put because the next request moves into its place.
        s.shots.erase(s.shots.begin() + (long)i);
    }
}

// Window first in every phase: it pumps the events that the input system drains next.
class WindowSystem : public EngineSystem {
public:
    const char* systemName() const override { return "window"; }
    void Startup(const EngineConfig& cfg) override {
        auto& s = W();
        s.headless = cfg.headless;
        // Headless runs never open SDL, so every later step finds no window and returns.
        if (cfg.headless) return;
        if (!CreateWindowAndContext(cfg)) {
            Debug::LogError("rendering is off: " + s.unavailable);
            return;
        }
        s.renderer = std::make_unique<Renderer>();
        // Applies a choice that may have been made before the renderer existed.
        s.renderer->SetPassTiming(s.passTiming);
        std::string error;
        if (!s.renderer->Init(error)) {
            s.unavailable = "renderer: " + error;
            Debug::LogError("rendering is off: " + error);
            // Dropping the renderer as well makes RenderAvailable report false, and the reason
            // stays in unavailable.
            DestroyWindow();
            return;
        }
        s.open = true;
        // The hook is installed once rendering works. It still checks on every call, since the
        // window may have been destroyed since, and false tells the caller that nothing was
        // queued.
        EngineHooks::Get().requestScreenshot = [](const std::string& path, double at) {
            if (!RenderAvailable()) return false;
            RequestScreenshot(path, at);
            return true;
        };
    }
    void Shutdown() override {
        if (W().window) DestroyWindow();
    }
    void BeginFrame() override {
        if (!W().window) return;
        // The on-screen keyboard (and desktop text events) only while a text field has focus.
        bool wantText = EventSystem::textInputActive();
        // Compared with SDL's own state, so input is started or stopped on a change and not in
        // every frame.
        if (wantText != (sdl::Get().IsTextInputActive() == SDL_TRUE)) {
            if (wantText)
                sdl::Get().StartTextInput();
            else
                sdl::Get().StopTextInput();
        }
        PumpEvents();
    }
};

// Draws the scene at the end of the frame and hands the settings of a loaded scene to the
// renderer.
class RenderSystem : public EngineSystem {
public:
    const char* systemName() const override { return "render"; }
    const char* settingsKey() const override { return "render"; }
    void CheckSettings(const nlohmann::json& section, std::vector<std::string>& problems) const override {
        // Parses the section for its problems and discards the result, so checking changes no live
        // settings.
        RenderSettings::FromJson(section, problems);
    }
    void SceneLoaded(const nlohmann::json& settings) override {
        auto& s = W();
        if (!s.renderer) return;
        std::vector<std::string> problems;
        // A null value stands in for a scene without a render section. It must outlive the
        // reference below, which may point to it.
        const nlohmann::json none;
        const nlohmann::json& r = settings.is_object() && settings.contains("render") ? settings["render"] : none;
        s.renderer->SetSettings(RenderSettings::FromJson(r, problems));
        for (const auto& p : problems) Debug::LogError(p);
    }
    // The order is fixed: draw, read back due screenshots, swap, then pace. The fence has to come
    // last to cover all of the frame's commands.
    void Render() override {
        auto& s = W();
        if (!s.renderer || !s.open) return;
        s.renderer->RenderFrame(s.width, s.height);
        WriteDueScreenshots();
        sdl::Get().GL_SwapWindow(s.window);
        if (s.offscreen) PaceOnFence();
    }
};

WindowSystem g_window;
RenderSystem g_render;
// Initializing this constant registers both systems before main runs. The objects stand above it
// because statics in one file are built in order of definition.
const bool registered = RegisterEngineSystem(&g_window, SystemOrder::Window) && RegisterEngineSystem(&g_render, SystemOrder::Render);

}  // namespace

// A close request raises the quitting flag while the window still exists, so both are checked.
bool WindowIsOpen() { return W().open && !Application::isQuitting(); }

// Queues the request; the file is written during a later render. Without a renderer the error is
// logged at once, so no request is left pending that could never be met.
void RequestScreenshot(const std::string& path, double atGameSeconds) {
    if (W().headless || !W().renderer) {
        Debug::LogError("screenshot " + path + " not taken: " +
                        (W().headless ? std::string("headless runs have no GL") : W().unavailable));
        return;
    }
    W().shots.push_back({path, atGameSeconds});
}

size_t PendingScreenshots() { return W().shots.size(); }
size_t ScreenshotsWritten() { return W().shotsWritten; }
bool RenderAvailable() { return W().renderer != nullptr; }
const std::string& RenderUnavailableReason() { return W().unavailable; }

// The reference points into the renderer while there is one, so copy the figures to keep them past
// the next frame or the shutdown. Without a renderer they are all zero.
const RenderStats& LastRenderStats() {
    static const RenderStats none;
    return W().renderer ? W().renderer->stats() : none;
}

bool RenderFrameOnly() {
    auto& s = W();
    if (!s.renderer) return false;
    s.renderer->RenderFrame(s.width, s.height);
    return true;
}

void SetDrawsEnabled(bool on) { DrawsEnabled() = on; }

// Kept in the window state too, so a call before start-up takes effect when the renderer is made.
void SetPassTiming(bool on) {
    W().passTiming = on;
    if (W().renderer) W().renderer->SetPassTiming(on);
}

void FinishGpuWork() {
    // Without a renderer there may be no current context, and GL calls need one.
    if (W().renderer) glFinish();
}

// Reads the framebuffer bound for reading, so call it after drawing and before the swap. A 1280 by
// 720 frame takes 3686400 bytes.
bool CaptureFrame(ImageData& out) {
    auto& s = W();
    if (!s.renderer) return false;
    out.width = s.width;
    out.height = s.height;
    out.rgba.resize((size_t)s.width * s.height * 4);
    // Rows must be packed without gaps, as the flip below steps by exactly four bytes a pixel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // GL rows start at the bottom; images start at the top.
    const size_t row = (size_t)s.width * 4;
    std::vector<unsigned char> tmp(row);
    // Swaps rows from both ends towards the middle. With five rows, 0 trades with 4 and 1 with 3,
    // and row 2 stays.
    for (int y = 0; y < s.height / 2; ++y) {
        unsigned char* a = out.rgba.data() + (size_t)y * row;
        unsigned char* b = out.rgba.data() + (size_t)(s.height - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    // Drawing leaves varying alpha in the framebuffer, which would make parts of the saved PNG
    // see-through.
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return true;
}
