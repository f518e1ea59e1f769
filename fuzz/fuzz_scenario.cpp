// Scenario files (--scenario): the bytes are the file, loaded by the scenario driver as the app
// loads it, then run as the app runs it: the game started, the scenario's scene (or the first
// scene of the build list) loaded, and frames until the steps end, one fails, the game quits or
// the frame budget runs out. A file with several launches runs each of them (the first three)
// one after the other on the same data folder, as the app's relaunches do.
//
// The driver keeps every log line since start-up for "expectLog", and it has no way to forget
// them: what an earlier input logged can change whether a later "expectLog" step passes. Replay
// a finding on its own (one input per process) to see it as the game would.
#include <cstdint>
#include <string>

#include "FuzzHarness.h"
#include "engine/core/GameLifecycleRunner.h"
#include "engine/core/Json.h"
#include "engine/core/ScenarioRunner.h"
#include "engine/core/World.h"
#include "platform/Application.h"
#include "platform/SceneManager.h"

namespace {
// Four seconds of game: long enough for the short waits of real scenarios, short enough to fuzz.
constexpr int kFrameBudget = 240;
constexpr int kMaxLaunches = 3;

// What the app takes from the file besides the steps, read here: the driver keeps its scene and
// launch count from the last file that had them when this one has none.
struct FileFacts {
    int launches = 1;
    std::string scene;
};

FileFacts Facts(const std::string& text) {
    FileFacts f;
    std::string err;
    auto doc = ParseJsonLimited(text, err);
    if (!doc || !doc->is_object()) return f;
    if (auto l = doc->find("launches"); l != doc->end() && l->is_array()) f.launches = (int)l->size();
    if (auto s = doc->find("scene"); s != doc->end() && s->is_string()) f.scene = s->get<std::string>();
    return f;
}

std::string StartScene(const FileFacts& f) {
    if (!f.scene.empty()) return f.scene;
    const auto& list = SceneManager::buildList();
    return list.empty() ? std::string("Sample") : list.front();
}

// One launch of the app with the loaded steps; false when it would not go on to the next one.
bool RunLaunch(ScenarioRunner& runner, const FileFacts& facts) {
    World& world = World::Get();
    GameLifecycleRunner::Start();
    if (!world.LoadSceneNow(StartScene(facts))) return false;
    for (int frame = 0; frame < kFrameBudget && !Application::isQuitting() && runner.active(); ++frame)
        world.RunFrame(1.0 / 60.0, false);
    return runner.passed() && !Application::isQuitting();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine("scenario");
    ScenarioRunner::Get().CaptureLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzz::ScratchDir() + "/scenario.json";
    fuzz::Run run;
    const std::string text(fuzz::Text(data, size));
    fuzz::WriteFile(file, text);
    ScenarioRunner& runner = ScenarioRunner::Get();
    const FileFacts facts = Facts(text);
    for (int launch = 1; launch <= kMaxLaunches; ++launch) {
        if (launch > 1) fuzz::FreshRun(/*keepData=*/true);
        if (!runner.Load(file, launch)) break;
        if (!RunLaunch(runner, facts) || launch >= facts.launches) break;
    }
    return 0;
}
