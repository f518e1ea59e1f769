// The engine's one door to SDL. The library is opened on first use rather than linked: a
// headless run (every test, the bot, the proofs) never opens a window or an audio device, and
// then it never maps SDL and the forty-odd display and sound libraries SDL itself needs, which
// were most of the cost of starting the process.
#pragma once
#include <SDL.h>

#include <string>

namespace sdl {

#define LONGSHOT_SDL_FUNCTIONS(X)                                                                     \
    X(InitSubSystem) X(QuitSubSystem) X(GetError) X(SetHint) X(GetCurrentVideoDriver)                  \
    X(CreateWindow) X(DestroyWindow) X(GetWindowSize) X(GetWindowDisplayIndex) X(GetDisplayDPI)        \
    X(GL_SetAttribute) X(GL_ResetAttributes) X(GL_CreateContext) X(GL_DeleteContext) X(GL_MakeCurrent) \
    X(GL_SetSwapInterval) X(GL_SwapWindow) X(GL_GetDrawableSize) X(PollEvent) X(GetMouseState)         \
    X(IsTextInputActive) X(StartTextInput) X(StopTextInput) X(OpenAudioDevice) X(CloseAudioDevice)    \
    X(PauseAudioDevice) X(RWFromConstMem) X(LoadWAV_RW) X(FreeWAV) X(BuildAudioCVT) X(ConvertAudio)

/// SDL's functions that the engine calls, each named as in SDL without its "SDL_".
struct Api {
#define LONGSHOT_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
    LONGSHOT_SDL_FUNCTIONS(LONGSHOT_SDL_MEMBER)
#undef LONGSHOT_SDL_MEMBER
};

/// SDL's functions, opening the library on the first call (safe from any thread). Null when it
/// cannot be opened or lacks a function; `error` then says why and no function is bound.
const Api* Open(std::string& error);

/// The functions, for code that only runs once Open has succeeded (a window or a device exists).
const Api& Get();

}  // namespace sdl
