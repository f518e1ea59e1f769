// Scene, prefab and shared-block files. The bytes go through every path a content file takes:
//  - as content/scenes/Fuzz.json, checked by the validator (built and torn down unwoken);
//  - the same scene loaded by name as the game loads a scene, woken, and run for a few frames;
//  - as a prefab, copied into the world; and as a block that a scene includes.
// The fuzz content folder is a copy of the real one whose scenes/, prefabs/ and blocks/ folders
// are empty apart from the input: the real prefabs and blocks are read once at start-up (the
// loader keeps them), so the input can use them while the validator checks only the input.
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzHarness.h"
#include "engine/core/EngineContext.h"
#include "engine/core/Loader.h"
#include "engine/core/World.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace fs = std::filesystem;

namespace {
std::string g_content;  // the fuzz content folder

constexpr const char* kName = "Fuzz";
constexpr const char* kEmpty = "{}";

void RunFrames(int n) {
    for (int i = 0; i < n; ++i) World::Get().RunFrame(1.0 / 60.0, false);
}

void PrepareContent() {
    const fs::path real = fuzz::ContentDir();
    g_content = fuzz::ScratchDir() + "/content";
    std::error_code ec;
    fs::create_directories(g_content, ec);
    for (const auto& e : fs::directory_iterator(real, ec)) {
        const std::string n = e.path().filename().string();
        if (n == "scenes" || n == "prefabs" || n == "blocks") continue;
        fs::copy(e.path(), fs::path(g_content) / n, fs::copy_options::recursive, ec);
        if (ec) fuzz::Fail("cannot copy " + e.path().string() + ": " + ec.message());
    }
    for (const char* sub : {"scenes", "prefabs", "blocks"}) fs::create_directories(fs::path(g_content) / sub, ec);

    // The real prefabs and blocks, read now from the real folder and kept by the loader.
    std::string blocks;
    for (const char* sub : {"prefabs", "blocks"}) {
        for (const auto& e : fs::directory_iterator(real / sub, ec)) {
            if (e.path().extension() != ".json") continue;
            const std::string n = e.path().stem().string();
            if (std::string(sub) == "prefabs") {
                if (!Prefab::Load(n)) fuzz::Fail("the real prefab " + n + " does not load");
            } else {
                blocks += (blocks.empty() ? "\"" : ", \"") + n + "\"";
            }
        }
    }
    if (!SceneLoader::ParseSceneText("Blocks", "{\"include\": [" + blocks + "]}"))
        fuzz::Fail("the real blocks do not load");

    EngineContext::Configure(fuzz::DataDir(), g_content);
    EngineConfig cfg = World::Get().config();
    cfg.contentDir = g_content;
    World::Get().SetConfig(cfg);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A scene loads into running systems, as when the player changes scenes; restarting them
    // for each of the three runs would cost more than the loads of most inputs.
    fuzz::StartEngine("scene", /*restartSystems=*/false);
    PrepareContent();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::Text(data, size));
    // The input's own prefab and block start empty every run (a broken definition keeps the last one).
    SceneLoader::DefinePrefab(kName, kEmpty);
    SceneLoader::DefineBlock(kName, kEmpty);
    fuzz::WriteFile(g_content + "/scenes/" + kName + ".json", text);

    {
        fuzz::Run run;
        // The validator, over a content folder holding only this scene.
        SceneLoader::ValidateAll();
        // The game's scene load, then a few frames: Start, Update and the physics step of what it built.
        if (World::Get().LoadSceneNow(kName)) RunFrames(3);
    }
    {
        // A prefab of that text, copied in.
        fuzz::Run run;
        SceneLoader::DefinePrefab(kName, text);
        if (Prefab p = Prefab::Load(kName))
            if (SceneLoader::InstantiatePrefab(p, nullptr, nullptr, nullptr)) RunFrames(1);
    }
    {
        // A block of that text, included by a scene.
        fuzz::Run run;
        SceneLoader::DefineBlock(kName, text);
        if (auto s = SceneLoader::ParseSceneText("Includes", std::string("{\"include\": \"") + kName + "\"}")) {
            SceneLoader::Instantiate(*s);
            World::Get().NotifySceneLoaded(s->settings);
            RunFrames(1);
        }
    }
    return 0;
}
