#include "engine/core/SdlLibrary.h"

#include <dlfcn.h>

namespace sdl {
namespace {

struct Loaded {
    Api api;
    bool ok = false;
    std::string error;
};

Loaded Load() {
    Loaded l;
    // The runtime name of SDL 2 on every Linux; the development link name as a fallback.
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libSDL2.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        l.error = std::string("SDL 2 cannot be opened: ") + (why ? why : "libSDL2-2.0.so.0 not found");
        return l;
    }
    Api api;
    std::string missing;
#define LONGSHOT_SDL_BIND(name)                                                         \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, "SDL_" #name));          \
    if (!api.name) missing += std::string(missing.empty() ? "" : ", ") + "SDL_" #name;
    LONGSHOT_SDL_FUNCTIONS(LONGSHOT_SDL_BIND)
#undef LONGSHOT_SDL_BIND
    if (!missing.empty()) {
        l.error = "the SDL 2 library found lacks " + missing;
        return l;  // the library stays open: nothing of it was bound
    }
    l.api = api;
    l.ok = true;
    return l;
}

const Loaded& Library() {
    static const Loaded loaded = Load();
    return loaded;
}

}  // namespace

const Api* Open(std::string& error) {
    const Loaded& l = Library();
    if (!l.ok) {
        error = l.error;
        return nullptr;
    }
    return &l.api;
}

const Api& Get() { return Library().api; }

}  // namespace sdl
