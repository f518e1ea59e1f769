// The longshot executable: command line, start-up, the frame loop, and shutdown.
#include <sys/wait.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "Prove.h"
#include "engine/Hooks.h"
#include "engine/core/EngineContext.h"
#include "engine/core/GameLifecycleRunner.h"
#include "engine/core/Json.h"
#include "engine/core/Loader.h"
#include "engine/core/ScenarioRunner.h"
#include "engine/core/World.h"
#include "engine/input/InputLog.h"
#include "engine/navigation/NavigationSystem.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Random.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"

namespace fs = std::filesystem;

namespace {
// Raw command-line values. For frames, seconds, level and rifle, -1 means not given. A replay log
// later overwrites several of these fields, so tests on what the user typed use app.count instead.
struct Options {
    bool headless = false, offscreen = false, validate = false, hash = false, freshData = false, noAds = false,
         autoplay = false, listTypes = false;
    std::string scene, scenario, dataDir, logFile, screenshotDir, record, replay, autoplayGoal, proveLevels, navCache;
    bool prove = false;
    int proveJobs = 4;
    int frames = -1;
    double seconds = -1;
    uint64_t seed = 12345;
    int launch = 1;
    int width = 1280, height = 720;
    std::vector<std::string> screenshots;
    std::vector<double> screenshotTimes;
    int level = -1;
    int rifle = -1;
};

// The scene a launch opens: the one build.json names as "start" (the ad-consent dialog, which
// goes on to the splash), else the first of the build list.
std::string BuildStartScene() {
    // A missing file, bad JSON or a start that is not a string all end in the same empty result,
    // and StartScene then goes on to its next choice; error is not reported.
    auto path = Resources::ResolvePath("build.json");
    auto text = path ? ReadTextFile(*path) : std::nullopt;
    std::string error;
    auto doc = text ? ParseContentJson(*text, error) : std::nullopt;
    if (doc && doc->is_object() && doc->contains("start") && (*doc)["start"].is_string())
        return (*doc)["start"].get<std::string>();
    return {};
}

// The first non-empty choice wins: o.scene, the scenario's own start, build.json, the head of the
// build list, and last "Sample". main also stores the scene of a direct mission in o.scene, so
// that one takes precedence as well.
std::string StartScene(const Options& o) {
    if (!o.scene.empty()) return o.scene;
    if (!ScenarioRunner::Get().startScene().empty()) return ScenarioRunner::Get().startScene();
    if (std::string start = BuildStartScene(); !start.empty()) return start;
    auto& list = SceneManager::buildList();
    return list.empty() ? std::string("Sample") : list.front();
}

// Options that choose the same thing twice: saying so beats quietly preferring one.
int RefuseClashingOptions(const CLI::App& app) {
    // Two option names, spelled as registered in main, and the reason shown to the user. CLI11
    // throws when asked to count a name it does not know, so renaming an option means changing it
    // here too.
    struct Clash {
        const char* a;
        const char* b;
        const char* why;
    };
    static const Clash clashes[] = {
        {"--autoplay", "--scenario", "both drive the game"},
        {"--autoplay", "--scene", "the bot plays a mission (--level)"},
        {"--replay", "--autoplay", "the log holds the bot's input"},
        {"--replay", "--scenario", "the log holds the input"},
        {"--replay", "--record", "the log is played, not written"},
        {"--replay", "--level", "the log names the level"},
        {"--replay", "--rifle", "the log names the rifle"},
        {"--replay", "--scene", "the log names the start"},
        {"--replay", "--seed", "the log holds the seed"},
        {"--replay", "--width", "the log holds the screen size"},
        {"--replay", "--height", "the log holds the screen size"},
    };
    // Counts what was typed, not the values, so even an option given with its default value
    // clashes. Only the first clash is reported.
    for (const Clash& c : clashes)
        if (app.count(c.a) && app.count(c.b)) {
            std::fprintf(stderr, "longshot: %s and %s cannot be given together: %s\n", c.a, c.b, c.why);
            return 2;
        }
    return 0;
}

// Reads a --replay log and takes the run's start from it; false (said on stderr) when it cannot.
bool TakeStartFromLog(Options& o, input::InputLog& log) {
    // The preset reason stands when the file cannot be read; when it can, the parser supplies its
    // own.
    auto text = ReadTextFile(o.replay);
    std::string why = "cannot read the file";
    if (text && input::ParseInputLog(*text, log, why)) {
        const input::RunSetup& r = log.setup;
        o.seed = r.seed;
        o.level = r.level;
        o.rifle = r.rifle;
        // A negative level marks a run that began in a scene. Otherwise o.scene is left alone, and
        // main fills it in through DirectMission.
        if (r.level < 0) o.scene = r.scene;
        o.width = r.width;
        o.height = r.height;
        o.autoplay = r.autoplay;
        return true;
    }
    std::fprintf(stderr, "longshot: --replay %s: %s\n", o.replay.c_str(), why.c_str());
    return false;
}

// Opens the log file: the --log file if given, else longshot.log in the data folder. A --log file
// that cannot be opened is said on stderr and in the data folder's log, and the game runs on.
void OpenLogFile(const std::string& requested) {
    const std::string fallback = Application::persistentDataPath() + "/longshot.log";
    std::string why;
    // Without a requested file this test is skipped and why stays empty for the second attempt
    // below.
    if (!requested.empty() && Debug::SetLogFile(requested, &why)) return;
    if (!requested.empty()) {
        std::string whyFallback;
        // The fallback is opened before the warning is logged, so that the warning lands in it.
        const bool inFolder = Debug::SetLogFile(fallback, &whyFallback);
        Debug::LogWarning("Cannot open the log file " + requested + " (" + why + "); the log goes to " +
                          (inFolder ? fallback : "stderr only"));
        return;
    }
    if (!Debug::SetLogFile(fallback, &why))
        Debug::LogWarning("Cannot open the log file " + fallback + " (" + why + "); the log goes to stderr only");
}

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds keep the GL driver mapped until exit. Mesa holds its one-time state in the
// driver's own globals; when EGL unloads the driver at shutdown those references vanish and
// LeakSanitizer reports the blocks with no module left to name (so tests/lsan.supp could not
// suppress them by the driver's name either).
void KeepGLDriverLoaded() {
    std::vector<std::string> drivers;
    // Lists the loaded shared objects and collects the paths that look like a GL driver. The
    // callback returns 0 because any other value would end the walk early.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string_view::npos || name.find("libgallium") != std::string_view::npos)
                static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD loads nothing new and only finds modules already mapped; RTLD_NODELETE marks
    // them to stay mapped after their last close. The call therefore has to come before
    // ShutdownSystems, while the driver is still loaded.
    for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
// Other builds need no such step, and the empty version spares the callers an #if.
void KeepGLDriverLoaded() {}
#endif

// Runs the next launch of a multi-launch scenario as a fresh process in the same data folder.
int RunNextLaunch(int argc, char** argv, int nextLaunch) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Kept, this flag would make the next launch delete the save file that the launch before
        // it has just written.
        if (a == "--fresh-data") continue;
        if (a == "--launch") {
            // Skips the value that follows --launch as well.
            ++i;
            continue;
        }
        args.push_back(a);
    }
    args.push_back("--launch");
    args.push_back(std::to_string(nextLaunch));
    // The pointers refer to the strings in args, which must stay unchanged until execv.
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // Flushed before fork so no pending output is copied into the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Runs this same executable, wherever it was started from. The line after it is reached
        // only when execv fails.
        execv("/proc/self/exe", cargv.data());
        _exit(127);
    }
    if (pid < 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A launch ended by a signal counts as a failure with code 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
}  // namespace

// Goes from options through start-up and the frame loop to shutdown. Code 2 stands for a run that
// could not be set up or a record that could not be written, and 1 for a failed check; otherwise
// the engine context's own exit code is returned. Options are checked first, before the data
// folder is touched. After StartupSystems, each early return must undo what has been started.
int main(int argc, char** argv) {
    Options o;
    CLI::App app{"Longshot: a first-person sniper game"};
    app.add_flag("--headless", o.headless, "Run without a window, GL or audio device");
    app.add_flag("--offscreen", o.offscreen, "Render with no display (SDL offscreen driver)");
    app.add_option("--scene", o.scene, "Start in this scene");
    app.add_option("--scenario", o.scenario, "Run a scenario file of scripted steps and checks");
    app.add_option("--frames", o.frames, "Stop after this many frames");
    app.add_option("--seconds", o.seconds, "Stop after this much real (headless: simulated) time");
    app.add_option("--seed", o.seed, "Seed of the random engine");
    app.add_option("--nav-cache", o.navCache,
                   "Also read navmeshes built before from this folder (a data folder's navcache; never written)");
    app.add_option("--data-dir", o.dataDir, "Folder for the save file, preferences and logs");
    app.add_flag("--fresh-data", o.freshData, "Empty the data folder first (tests)");
    app.add_option("--log", o.logFile, "Also write the log to this file");
    app.add_flag("--hash", o.hash, "Print a digest of every object's transform and active flag at exit");
    app.add_flag("--validate", o.validate, "Load every scene, prefab and block, read every material and animator controller in content/, and report every fault");
    app.add_flag("--list-types", o.listTypes, "Print every component and record with its fields and methods as JSON");
    app.add_flag("--no-ads", o.noAds, "Run without an ad service");
    app.add_option("--screenshot", o.screenshots, "Write a PNG of the frame (repeatable, with --at)");
    app.add_option("--at", o.screenshotTimes, "Game time in seconds of each --screenshot");
    app.add_option("--screenshot-dir", o.screenshotDir, "Folder for periodic screenshots (offscreen play)");
    app.add_flag("--autoplay", o.autoplay, "Let the bot play the mission of --level (default 1) through the touch controls");
    app.add_option("--record", o.record, "Write the run's input log to this file (seed, start and input events by frame)");
    app.add_option("--replay", o.replay, "Play a run again from its input log (see --record)");
    app.add_option("--autoplay-goal", o.autoplayGoal,
                   "What the bot brings about: win (default), or lose:N for the loss with failure reason N");
    app.add_flag("--prove", o.prove,
                 "Prove every level winnable and each of its listed failures reachable, by headless bot games");
    app.add_option("--levels", o.proveLevels, "Levels for --prove: all (default), or a list such as 1,4,10-12");
    app.add_option("--jobs", o.proveJobs, "Games --prove runs at once (default 4)")->check(CLI::Range(1, 64));
    app.add_option("--level", o.level, "Start straight in the mission of this level (1-based)");
    app.add_option("--rifle", o.rifle, "Rifle for --level (0-based, default 0)");
    app.add_option("--width", o.width, "Window width");
    app.add_option("--height", o.height, "Window height");
    // The empty group keeps this option out of the help text; RunNextLaunch is what passes it.
    app.add_option("--launch", o.launch, "Launch number of a multi-launch scenario")->group("");
    // On a parse error, and also for --help, this macro returns from main.
    CLI11_PARSE(app, argc, argv);
    if (int refused = RefuseClashingOptions(app)) return refused;
    // Tested before a replay log can set o.autoplay, so the goal needs --autoplay on the command
    // line itself.
    if (app.count("--autoplay-goal") && !o.autoplay) {
        std::fprintf(stderr, "longshot: --autoplay-goal needs --autoplay\n");
        return 2;
    }
    // The whole text has to match: "lose:4" and "lose:12" pass, "lose:123" and "lose:" do not.
    if (app.count("--autoplay-goal") && !std::regex_match(o.autoplayGoal, std::regex(R"(win|lose:\d{1,2})"))) {
        std::fprintf(stderr, "longshot: --autoplay-goal %s: give win or lose:N (N the failure reason)\n",
                     o.autoplayGoal.c_str());
        return 2;
    }
    if ((app.count("--levels") || app.count("--jobs")) && !o.prove) {
        std::fprintf(stderr, "longshot: --levels and --jobs go with --prove\n");
        return 2;
    }
    // This branch returns before the data folder is chosen or any engine system starts; the games
    // it launches do that for themselves.
    if (o.prove) {
        for (const char* other : {"--autoplay", "--scenario", "--scene", "--level", "--replay", "--record", "--validate"})
            if (app.count(other)) {
                std::fprintf(stderr, "longshot: --prove and %s cannot be given together: the proof starts its own games\n",
                             other);
                return 2;
            }
        prove::Options po;
        po.levels = o.proveLevels;
        po.jobs = o.proveJobs;
        // A rifle that was not given is -1 here, and the games need a real index.
        po.rifle = o.rifle < 0 ? 0 : o.rifle;
        po.seed = o.seed;
        // The link is resolved to a path that every child is then started from.
        po.exe = fs::read_symlink("/proc/self/exe").string();
        po.contentDir = EngineContext::DefaultContentDir();
        // With --prove, the data folder option names the work folder, which Run empties first.
        // Left out, workDir stays empty and Run makes a temporary folder.
        if (app.count("--data-dir")) po.workDir = o.dataDir;
        return prove::Run(po);
    }
    if (app.count("--rifle") && !app.count("--level") && !o.autoplay && !o.prove) {
        std::fprintf(stderr, "longshot: --rifle needs --level\n");
        return 2;
    }
    if (app.count("--level") && !o.scene.empty()) {
        std::fprintf(stderr, "longshot: --level and --scene both choose where to start; give one\n");
        return 2;
    }
    input::InputLog replayLog;
    // Comes after the checks on typed options, because it replaces seed, level, rifle, size and
    // autoplay with the recorded ones.
    if (!o.replay.empty() && !TakeStartFromLog(o, replayLog)) return 2;
    // The bot plays a mission: level 1 unless told otherwise.
    if (o.autoplay && !app.count("--level") && o.level < 0) o.level = 1;
    // The second half covers a level that came from a replay log or from the bot's default,
    // neither of which shows in app.count.
    const bool directMission = app.count("--level") > 0 || o.level >= 0;

    // Choosing SDL's offscreen driver through the environment counts as --offscreen, so such a run
    // also gets the fixed frame time below.
    if (!o.headless && std::getenv("SDL_VIDEODRIVER") && std::string(std::getenv("SDL_VIDEODRIVER")) == "offscreen")
        o.offscreen = true;
    std::string dataDir = o.dataDir.empty() ? EngineContext::DefaultDataDir() : o.dataDir;
    if (dataDir.empty()) {
        std::fprintf(stderr,
                     "longshot: no data folder for the save file and preferences: neither HOME nor XDG_DATA_HOME is "
                     "set; pass --data-dir FOLDER or set LONGSHOT_DATA_DIR\n");
        return 2;
    }
    // Emptied before the log file is opened, since the default log lies in this folder and would
    // be deleted with it.
    if (o.freshData) {
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
    EngineContext::Configure(dataDir, EngineContext::DefaultContentDir());
    // The state the run starts from, taken before the game reads or changes it.
    const std::string startDigest = o.record.empty() && o.replay.empty() ? "" : input::DataFolderDigest(dataDir);
    OpenLogFile(o.logFile);
    EngineContext::Get().screenWidth = o.width;
    EngineContext::Get().screenHeight = o.height;
    // o.seed may already hold the seed of a replay log at this point.
    Random::InitState(o.seed);

    // Describes the types without StartupSystems or a scene, so it needs neither a display nor a
    // shutdown.
    if (o.listTypes) {
        EngineConfig cfg;
        cfg.headless = true;
        World::Get().SetConfig(cfg);
        std::printf("%s\n", SceneLoader::DescribeTypes().dump(2).c_str());
        return 0;
    }
    // Like --list-types, this runs without StartupSystems. The faults of both validators are added
    // up, and a single one makes the exit code 1.
    if (o.validate) {
        EngineConfig cfg;
        cfg.headless = true;
        World::Get().SetConfig(cfg);
        int faults = SceneLoader::ValidateAll();
        faults += GameLifecycleRunner::Validate();
        std::printf("validate: %d fault%s in %s\n", faults, faults == 1 ? "" : "s", Application::contentPath().c_str());
        return faults ? 1 : 0;
    }

    // A scenario's log checks see every line from start-up on; other runs keep no lines.
    ScenarioRunner& runner = ScenarioRunner::Get();
    // Capture starts ahead of Load so that the lines written while loading are kept as well.
    if (!o.scenario.empty()) runner.CaptureLog();
    if (!o.scenario.empty() && !runner.Load(o.scenario, o.launch)) return 2;

    EngineConfig cfg;
    cfg.headless = o.headless;
    // When both flags are given, headless wins and the configuration does not ask for offscreen
    // rendering.
    cfg.offscreen = o.offscreen && !o.headless;
    cfg.width = o.width;
    cfg.height = o.height;
    cfg.contentDir = Application::contentPath();
    cfg.dataDir = Application::persistentDataPath();
    cfg.seed = o.seed;
    cfg.noAds = o.noAds;
    World& world = World::Get();
    world.StartupSystems(cfg);
    if (!o.navCache.empty()) NavigationSystem::Get().SetSharedCacheDirectory(o.navCache);

    EngineHooks& hooks = EngineHooks::Get();
    for (size_t i = 0; i < o.screenshots.size(); ++i) {
        // Screenshots and times are paired by position. A screenshot without a time of its own
        // takes the last time given, or 1 second if there is none: three screenshots with --at 2
        // --at 5 are taken at 2, 5 and 5.
        double at = i < o.screenshotTimes.size() ? o.screenshotTimes[i] : (o.screenshotTimes.empty() ? 1.0 : o.screenshotTimes.back());
        // The hook can be unset, so it is tested before the call. A request that cannot be met is
        // logged and the run goes on.
        if (!hooks.requestScreenshot || !hooks.requestScreenshot(o.screenshots[i], at))
            Debug::LogError("Screenshots need a renderer (run with --offscreen or in a window)");
    }
    if (!o.screenshotDir.empty() && hooks.requestScreenshot) {
        std::error_code ec;
        fs::create_directories(o.screenshotDir, ec);
        // Periodic shots cover the requested --seconds, or 30 seconds without it, one every 5
        // seconds: --seconds 12 gives shots at 5 and 10.
        double total = o.seconds > 0 ? o.seconds : 30;
        for (int i = 1; i * 5.0 <= total; ++i)
            hooks.requestScreenshot(o.screenshotDir + "/shot_" + std::to_string(i) + ".png", i * 5.0);
    }

    // The game's run-wide services start here, whichever scene the run begins in.
    GameLifecycleRunner::Start();
    // A mismatch only warns, and the replay still runs. A log without a digest is not compared.
    if (!o.replay.empty() && !replayLog.setup.dataDigest.empty() && replayLog.setup.dataDigest != startDigest)
        Debug::LogWarning("Replay: the data folder holds another save file or preferences than the recorded run "
                          "started from; the replay may part ways with it (record and replay with --fresh-data)");
    // rendered and headless are opposites, so equal values mean that the two runs differ in
    // whether they draw.
    if (!o.replay.empty() && replayLog.setup.rendered == o.headless)
        Debug::LogWarning(std::string("Replay: the recorded run was ") + (o.headless ? "drawn" : "headless") +
                          " and this one is " + (o.headless ? "headless" : "drawn") +
                          "; drawing poses bodies and rifles, so the end state may differ (replay " +
                          (o.headless ? "with --offscreen" : "with --headless") + ")");
    // Turns level and rifle into a scene name, which StartScene then returns first. An empty name
    // means the mission cannot start. No scene is loaded yet, so this exit leaves out DestroyAll.
    if (directMission) {
        if (o.rifle < 0) o.rifle = 0;
        o.scene = GameLifecycleRunner::DirectMission(o.level, o.rifle);
        if (o.scene.empty()) {
            GameLifecycleRunner::Stop();
            world.ShutdownSystems();
            return 2;
        }
    }
    if (!world.LoadSceneNow(StartScene(o))) {
        Debug::LogError("Cannot start: no scene \"" + StartScene(o) + "\"");
        GameLifecycleRunner::Stop();
        KeepGLDriverLoaded();
        world.ShutdownSystems();
        return 2;
    }
    // The goal is set before the bot starts. An empty goal stands for the default, a win.
    if (o.autoplay) GameLifecycleRunner::SetAutoPlayGoal(o.autoplayGoal);
    // The argument is false during a replay, where the log already holds the bot's input.
    if (o.autoplay && !GameLifecycleRunner::AutoPlay(o.replay.empty())) {
        std::fprintf(stderr, "longshot: --autoplay: the bot cannot start (see the log)\n");
        GameLifecycleRunner::Stop();
        world.DestroyAll();
        KeepGLDriverLoaded();
        world.ShutdownSystems();
        return 2;
    }
    // Stores the values in force after all defaults and overrides, not the ones typed. A direct
    // mission is stored by level and rifle with an empty scene; any other start has level -1 and
    // the resolved scene name. TakeStartFromLog reads the same convention back.
    if (!o.record.empty()) {
        input::RunSetup setup;
        setup.seed = o.seed;
        setup.level = directMission ? o.level : -1;
        setup.rifle = directMission ? o.rifle : -1;
        setup.scene = directMission ? "" : StartScene(o);
        setup.width = o.width;
        setup.height = o.height;
        setup.autoplay = o.autoplay;
        setup.rendered = !o.headless;
        setup.dataDigest = startDigest;
        input::StartRecording(setup);
    }
    // Copied out now because StartReplay takes the log by move, and both values are needed after
    // the loop.
    const uint64_t replayFrames = replayLog.frames;
    const std::string recordedHash = replayLog.hash;
    if (!o.replay.empty()) input::StartReplay(std::move(replayLog));

    const bool render = !o.headless;
    // Headless and offscreen runs advance by this fixed step however long a frame really takes, so
    // 60 frames make one simulated second on any machine.
    const double fixedFrame = 1.0 / 60.0;
    auto last = std::chrono::steady_clock::now();
    uint64_t frames = 0;
    double simulated = 0;
    while (!Application::isQuitting()) {
        double dt = fixedFrame;
        const bool replaying = !o.replay.empty();
        if (replaying) {
            // A replay uses the recorded frame times in every mode, in place of the clock or the
            // fixed step.
            dt = input::ReplayNextFrameTime();
        } else if (!o.headless && !o.offscreen) {
            // In a window the step is the real time since the previous frame began, including any
            // sleep at its end.
            auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
        }
        // Noted before the frame runs, so the log holds the time of this frame ahead of what
        // happens in it.
        if (!o.record.empty()) input::NoteFrameTime(dt);
        world.RunFrame(dt, render);
        ++frames;
        simulated += dt;
        // The limits are tested after a frame has run, so even --frames 0 runs one.
        if (o.frames >= 0 && (int64_t)frames >= o.frames) break;
        // simulated sums the frame times: real time in a window, fixed steps or recorded times
        // otherwise.
        if (o.seconds >= 0 && simulated >= o.seconds) break;
        if (!o.scenario.empty() && !runner.active()) break;
        if (replaying && !input::replaying()) break;
        if (replaying && !o.headless && !o.offscreen) {
            // A window shows the replay at the pace it was played.
            auto spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - last).count();
            // Sleeps for what is left of the recorded frame: 50 ms recorded and 10 ms spent leaves
            // a sleep of 40 ms. A frame that took longer than recorded is not made up for later.
            if (dt > spent) std::this_thread::sleep_for(std::chrono::duration<double>(dt - spent));
            last = std::chrono::steady_clock::now();
        } else if (!o.headless && !o.offscreen) {
            int fps = Application::targetFrameRate();
            double wait = hooks.frameBudget ? hooks.frameBudget() : 0.0;
            if (fps > 0) {
                auto spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - last).count();
                // Takes the longer of the hook's wait and the rest of the frame at the target
                // rate. At 60 frames a second with 10 ms spent, the rest is about 6.7 ms. A rate
                // of 0 or less sets no limit here.
                wait = std::max(wait, 1.0 / fps - spent);
            }
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }

    int code = EngineContext::Get().exitCode;
    if (!o.scenario.empty()) {
        // A scenario cut off by a frame limit, a time limit or a quit fails even if no check had
        // failed so far.
        if (runner.active()) {
            std::fprintf(stderr, "scenario %s: stopped before its last step\n", o.scenario.c_str());
            code = 1;
        } else if (runner.failed()) {
            code = 1;
        }
    }
    // Taken while the scene's objects still exist, so it must stay ahead of DestroyAll. It is
    // computed only when it will be printed, recorded or compared.
    const std::string hash = o.hash || !o.record.empty() || !o.replay.empty() ? world.StateHash() : "";
    if (!o.record.empty()) {
        input::InputLog log = input::TakeRecording();
        // The end state goes into the log, where a later replay compares its own with it.
        log.hash = hash;
        std::string why;
        if (!WriteFileAtomically(o.record, input::WriteInputLog(log), why)) {
            std::fprintf(stderr, "longshot: --record %s: %s\n", o.record.c_str(), why.c_str());
            code = 2;
        }
    }
    if (!o.replay.empty()) {
        const uint64_t played = input::replayedFrames();
        // A run that ended early is reported by its frame count alone, as its state could not be
        // expected to match. A log without a hash is checked for length only.
        if (played < replayFrames) {
            std::fprintf(stderr, "longshot: --replay %s: the run ended after %llu of the log's %llu frames\n",
                         o.replay.c_str(), (unsigned long long)played, (unsigned long long)replayFrames);
            code = 1;
        } else if (!recordedHash.empty() && recordedHash != hash) {
            std::fprintf(stderr, "longshot: --replay %s: the run ended in another state than the recorded one (hash %s, recorded %s)\n",
                         o.replay.c_str(), hash.c_str(), recordedHash.c_str());
            code = 1;
        }
        input::StopInputLog();
    }
    if (o.hash) std::printf("hash %s\n", hash.c_str());
    // The order matches the failure exits above: run-wide services, then objects, then the driver
    // pin, then the systems that may unload the driver.
    GameLifecycleRunner::Stop();
    world.DestroyAll();
    KeepGLDriverLoaded();
    world.ShutdownSystems();
    std::fflush(nullptr);
    // The next launch starts only after this one has shut down and flushed its output, and only if
    // it succeeded. Its exit code becomes the result, so one failing launch fails the whole
    // scenario.
    if (code == 0 && !o.scenario.empty() && o.launch < runner.launchCount()) return RunNextLaunch(argc, argv, o.launch + 1);
    return code;
}
