// The input log: its file form, recording what the input phase reads frame by frame, and
// playing it back so the input state of every frame comes out the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/InputEvents.h"
#include "engine/input/InputLog.h"
#include "engine/input/InputSystem.h"
#include "platform/Input.h"
#include "support/EngineTest.h"

namespace {

using input::InputLog;
using input::LoggedEvent;

// Fields not set here keep their defaults, which the file test compares as well.
InputEvent Pointer(InputEventType type, int id, Vector2 p) {
    InputEvent e;
    e.type = type;
    e.pointerId = id;
    e.position = p;
    return e;
}

// The log and the input state are reached through free functions and outlive a single test, so
// both are cleared before and after. The tear-down undoes them before the engine's own, in the
// reverse order of the set-up.
class InputLogTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        input::ResetState();
        input::StopInputLog();
    }
    void TearDown() override {
        input::StopInputLog();
        input::ResetState();
        EngineTest::TearDown();
    }
};

// Everything the input state shows in a frame, to compare a run with its replay.
struct FrameInput {
    // Touches and phases run in parallel: the same index in both lists is the same touch.
    std::vector<std::pair<int, Vector2>> touches;
    std::vector<int> phases;
    float axisX = 0, axisY = 0;
    bool space = false, back = false;
    std::string typed;
    float scroll = 0;
    // Compares member by member with no tolerance for floats, so a replay has to give exactly the
    // recorded values.
    bool operator==(const FrameInput&) const = default;
};

// Call it after Step; it reads the state that the frame just run has left.
FrameInput Snapshot() {
    FrameInput f;
    for (int i = 0; i < Input::touchCount(); ++i) {
        Touch t = Input::GetTouch(i);
        f.touches.push_back({t.fingerId, t.position});
        f.phases.push_back((int)t.phase);
    }
    f.axisX = Input::GetAxis("Mouse X");
    f.axisY = Input::GetAxis("Mouse Y");
    f.space = Input::GetKey(KeyCode::Space);
    f.back = Input::backPressed();
    f.typed = Input::inputString();
    f.scroll = Input::mouseScrollDelta();
    return f;
}

TEST(InputLogFile, EveryEventKindSurvivesTheFile) {
    InputLog log;
    // Larger than 32 bits can hold, so a seed narrowed on the way to the file or back would show.
    log.setup.seed = 987654321987ull;
    log.setup.level = 3;
    log.setup.rifle = 2;
    log.setup.width = 1920;
    log.setup.height = 1080;
    log.setup.autoplay = true;
    log.setup.rendered = true;
    log.setup.dataDigest = "abc";
    log.frames = 5;
    // Values such as 1/60 have no short decimal form; they come back equal only if the file keeps
    // enough digits.
    log.frameTimes = {0.016, 0.1 / 3.0, 0.0171, 1.0 / 60.0, 0.02};
    log.hash = "00ff";
    InputEvent key;
    key.type = InputEventType::KeyDown;
    key.key = KeyCode::Escape;
    InputEvent keyUp = key;
    keyUp.type = InputEventType::KeyUp;
    InputEvent text;
    text.type = InputEventType::TextInput;
    // A non-ASCII letter, a quote, then a backslash and the letter n as two characters. The last
    // two must not come back as a line break.
    text.text = "é\"\\n";
    InputEvent back;
    back.type = InputEventType::Back;
    InputEvent scroll;
    scroll.type = InputEventType::Scroll;
    scroll.position = {3.25f, 4.5f};
    scroll.scroll = -1.5f;
    // Frames are numbered from 1 and do not decrease, and the last one equals the frame count of
    // 5; the parser refuses a log that breaks these rules. The entry with true is a cancel, which
    // has a place in the order but carries no event.
    log.events = {{1, Pointer(InputEventType::PointerDown, 100, {640.125f, 0.1f}), false},
                  {1, Pointer(InputEventType::PointerMove, 100, {-3.0f, 1e7f}), false},
                  {2, key, false},
                  {2, {}, true},
                  {3, keyUp, false},
                  {3, text, false},
                  {4, back, false},
                  {4, scroll, false},
                  {5, Pointer(InputEventType::PointerUp, 100, {1, 2}), false}};

    InputLog read;
    std::string error;
    ASSERT_TRUE(input::ParseInputLog(input::WriteInputLog(log), read, error)) << error;
    EXPECT_EQ(read.setup.seed, log.setup.seed);
    EXPECT_EQ(read.setup.level, 3);
    EXPECT_EQ(read.setup.rifle, 2);
    EXPECT_EQ(read.setup.width, 1920);
    EXPECT_EQ(read.setup.height, 1080);
    EXPECT_TRUE(read.setup.autoplay);
    EXPECT_TRUE(read.setup.rendered);
    EXPECT_EQ(read.setup.dataDigest, "abc");
    EXPECT_EQ(read.frames, 5u);
    EXPECT_EQ(read.frameTimes, log.frameTimes);  // exactly: a replay runs the recorded clock
    EXPECT_EQ(read.hash, "00ff");
    ASSERT_EQ(read.events.size(), log.events.size());
    for (size_t i = 0; i < log.events.size(); ++i) {
        const LoggedEvent &a = log.events[i], &b = read.events[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.frame, a.frame);
        EXPECT_EQ(b.cancel, a.cancel);
        // A cancel has no event to compare; its frame and flag are all it says.
        if (a.cancel) continue;
        EXPECT_EQ(b.event.type, a.event.type);
        EXPECT_EQ(b.event.pointerId, a.event.pointerId);
        EXPECT_EQ(b.event.position, a.event.position);
        EXPECT_EQ(b.event.key, a.event.key);
        EXPECT_EQ(b.event.text, a.event.text);
        EXPECT_EQ(b.event.scroll, a.event.scroll);
    }

    // A run started in a scene, with equal frames, keeps the scene and the one frame time.
    InputLog scene;
    scene.setup.scene = "Sandbox";
    scene.frames = 2;
    scene.frameTime = 1.0 / 60.0;
    // The target still holds the five frame times and nine events of the first log, so the empty
    // lists below also show that parsing replaces the old contents.
    ASSERT_TRUE(input::ParseInputLog(input::WriteInputLog(scene), read, error)) << error;
    EXPECT_EQ(read.setup.level, -1);
    EXPECT_EQ(read.setup.scene, "Sandbox");
    EXPECT_TRUE(read.frameTimes.empty());
    EXPECT_EQ(read.frameTime, 1.0 / 60.0);
    EXPECT_TRUE(read.events.empty());
}

TEST(InputLogFile, WhatIsNotALogIsRefusedWithTheReason) {
    // A valid beginning for a level run, left open after its last comma: the lambda adds the rest
    // and the closing brace. A case built on it therefore differs from a good log only in the part
    // it gives.
    const std::string head = R"("longshotInputLog": 1, "seed": 1, "level": 1, "rifle": 0, "screen": [1280, 720], )";
    auto log = [&](const std::string& rest) { return "{" + head + rest + "}"; };
    struct Case {
        std::string text;
        const char* says;
    };
    // Some cases stop early and lack later members too, so the parser has to name the earlier
    // fault: the one with screen [0, 720] has no frames either, yet the error must speak of the
    // screen. The value 1e300 is a valid number in JSON but is refused both as a frame time and as
    // a position. In the event cases the entry index counts from 0 while frames count from 1, so
    // frame 0 is out of order, and frame 4 lies outside a run of 3.
    const std::vector<Case> cases = {
        {"not json", "syntax"},
        {"[1, 2]", "not an input log"},
        {R"({"seed": 1})", "not an input log"},
        {R"({"longshotInputLog": 2, "seed": 1})", "format 2 is not known"},
        {R"({"longshotInputLog": 1, "seed": "1"})", "\"seed\""},
        {R"({"longshotInputLog": 1, "seed": -4})", "\"seed\""},
        {R"({"longshotInputLog": 1, "seed": 1, "level": 2, "screen": [1, 1], "frames": 0, "events": []})", "\"rifle\""},
        {R"({"longshotInputLog": 1, "seed": 1, "screen": [1, 1], "frames": 0, "events": []})", "neither a \"level\" nor a \"scene\""},
        {R"({"longshotInputLog": 1, "seed": 1, "scene": 5})", "\"scene\""},
        {R"({"longshotInputLog": 1, "seed": 1, "level": 1, "rifle": 0, "screen": [0, 720]})", "\"screen\""},
        {R"({"longshotInputLog": 1, "seed": 1, "level": 1, "rifle": 0, "screen": [1280]})", "\"screen\""},
        {log(R"("frames": -1, "events": [])"), "\"frames\""},
        {log(R"("frames": 2, "frameTimes": [0.1], "events": [])"), "one time per frame"},
        {log(R"("frames": 1, "frameTimes": [1e300], "events": [])"), "\"frameTimes\" entry 0"},
        {log(R"("frames": 1, "frameTime": -1, "events": [])"), "\"frameTime\""},
        {log(R"("frames": 1, "autoplay": "yes", "events": [])"), "\"autoplay\""},
        {log(R"("frames": 1, "rendered": 1, "events": [])"), "\"rendered\""},
        {log(R"("frames": 1, "hash": 5, "events": [])"), "\"hash\""},
        {log(R"("frames": 1, "events": {})"), "\"events\" must be a list"},
        {log(R"("frames": 1, "events": [[1, "wiggle"]])"), "event 0: unknown event kind \"wiggle\""},
        {log(R"("frames": 1, "events": [[1, "down", 0, 1]])"), "event 0: a \"down\" event has 5 members, not 4"},
        {log(R"("frames": 1, "events": [[1, "move", 0, 1e300, 1]])"), "event 0: a pointer event"},
        {log(R"("frames": 1, "events": [[1, "up", "a", 1, 1]])"), "event 0: a pointer event"},
        {log(R"("frames": 1, "events": [[1, "keydown", -3]])"), "event 0: a key event"},
        {log(R"("frames": 1, "events": [[1, "text", 4]])"), "event 0: a text event"},
        {log(R"("frames": 1, "events": [[1, "scroll", 1, 1, "x"]])"), "event 0: a scroll event"},
        {log(R"("frames": 1, "events": [["1", "back"]])"), "event 0: an event must be [frame, kind, ...]"},
        {log(R"("frames": 1, "events": [[0, "back"]])"), "event 0: frame 0 is out of order"},
        {log(R"("frames": 3, "events": [[2, "back"], [1, "back"]])"), "event 1: frame 1 is out of order"},
        {log(R"("frames": 3, "events": [[4, "back"]])"), "outside the run's 3 frames"},
    };
    for (const Case& c : cases) {
        InputLog out;
        // A marker that no case contains, so a parser that fills the target before it has found
        // the fault is caught.
        out.frames = 77;
        std::string error;
        EXPECT_FALSE(input::ParseInputLog(c.text, out, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(out.frames, 77u) << "a refused log leaves the target alone: " << c.text;
    }
}

TEST_F(InputLogTest, RecordingKeepsEachFramesEventsInArrivalOrder) {
    input::RunSetup setup;
    setup.seed = 42;
    setup.scene = "Test";
    input::StartRecording(setup);
    // Pushed events wait for the next Step, so these two both belong to frame 1.
    PushInputEvent(Pointer(InputEventType::PointerDown, 1, {10, 20}));
    PushInputEvent(Pointer(InputEventType::PointerMove, 1, {11, 20}));
    Step();
    Step();  // nothing this frame
    // The cancel is logged among the events in the order of arrival: it comes before the lift
    // pushed after it, as entries 2 and 3 show.
    input::CancelAll();
    PushInputEvent(Pointer(InputEventType::PointerUp, 1, {12, 20}));
    Step();
    InputLog log = input::TakeRecording();
    EXPECT_FALSE(input::recording());
    EXPECT_EQ(log.setup.seed, 42u);
    // The frame without events counts too; otherwise the later events would play one frame early.
    EXPECT_EQ(log.frames, 3u);
    // When the frames are equally long, one frame time stands for the run and the list stays
    // empty.
    EXPECT_TRUE(log.frameTimes.empty());
    EXPECT_FLOAT_EQ((float)log.frameTime, 1.0f / 60.0f);
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[0].frame, 1u);
    EXPECT_EQ(log.events[0].event.type, InputEventType::PointerDown);
    EXPECT_EQ(log.events[1].frame, 1u);
    EXPECT_EQ(log.events[1].event.position, Vector2(11, 20));
    EXPECT_EQ(log.events[2].frame, 3u);
    EXPECT_TRUE(log.events[2].cancel);
    EXPECT_EQ(log.events[3].frame, 3u);
    EXPECT_EQ(log.events[3].event.type, InputEventType::PointerUp);

    // Frames of differing length are each kept, exactly as the frame loop was given them.
    input::StartRecording(setup);
    // The first two are equal and the third differs, so the recorder must still give the first two
    // their own entries once the list is needed.
    const double times[] = {1.0 / 60.0, 1.0 / 60.0, 0.05, 1.0 / 7.0};
    for (double t : times) {
        // The test takes the frame loop's part here: it tells the log the length and then runs a
        // frame of that same length.
        input::NoteFrameTime(t);
        Step(1, t);
    }
    log = input::TakeRecording();
    EXPECT_EQ(log.frameTimes, std::vector<double>(std::begin(times), std::end(times)));
}

TEST_F(InputLogTest, AReplayGivesEveryFrameTheRecordedInputAndIgnoresLiveInput) {
    // A run of touches, keys, typing and wheel over 40 frames, with a snapshot of each frame.
    input::RunSetup setup;
    setup.scene = "Test";
    input::StartRecording(setup);
    std::vector<FrameInput> recorded;
    for (int f = 1; f <= 40; ++f) {
        if (f == 3) PushInputEvent(Pointer(InputEventType::PointerDown, 100, {400, 300}));
        // The finger moves 7.5 to the right and 1 in y per frame, for example to (430, 296) in
        // frame 4, so neighbouring snapshots differ and a replay shifted by one frame would fail.
        if (f > 3 && f < 20) PushInputEvent(Pointer(InputEventType::PointerMove, 100, {400.0f + f * 7.5f, 300.0f - f}));
        if (f == 20) PushInputEvent(Pointer(InputEventType::PointerUp, 100, {560, 280}));
        // A second finger taps while the first is down. Its second tap begins while the phases of
        // the first are still being played out.
        if (f == 8 || f == 9) {
            // Pressed and lifted in one frame: the phases span two frames.
            PushInputEvent(Pointer(InputEventType::PointerDown, 102, {100, 100}));
            PushInputEvent(Pointer(InputEventType::PointerUp, 102, {100, 100}));
        }
        // Space is held from frame 12 to frame 30, so the frames between show a key that stays
        // down without new events.
        if (f == 12 || f == 30) {
            InputEvent k;
            k.type = f == 12 ? InputEventType::KeyDown : InputEventType::KeyUp;
            k.key = KeyCode::Space;
            PushInputEvent(k);
        }
        // Typing, wheel and back arrive in the same frame, and all three have to show in one
        // snapshot.
        if (f == 25) {
            InputEvent t;
            t.type = InputEventType::TextInput;
            t.text = "go";
            PushInputEvent(t);
            InputEvent w;
            w.type = InputEventType::Scroll;
            w.scroll = 2;
            PushInputEvent(w);
            InputEvent b;
            b.type = InputEventType::Back;
            PushInputEvent(b);
        }
        if (f == 33) input::CancelAll();
        Step();
        recorded.push_back(Snapshot());
    }
    InputLog log = input::TakeRecording();
    std::string error;
    InputLog read;
    // The replay uses the log read back from its written form, so anything lost in the file would
    // show in the frames as well.
    ASSERT_TRUE(input::ParseInputLog(input::WriteInputLog(log), read, error)) << error;

    // The recording began from a cleared state, so the replay must too, or its first frames would
    // differ.
    input::ResetState();
    input::StartReplay(read);
    for (int f = 1; f <= 40; ++f) {
        // What a person does meanwhile does not reach the game.
        if (f == 5) PushInputEvent(Pointer(InputEventType::PointerDown, 0, {900, 500}));
        // Still true before the last frame; the replay ends with the step that uses up frame 40.
        EXPECT_TRUE(input::replaying());
        Step();
        EXPECT_EQ(Snapshot(), recorded[f - 1]) << "frame " << f;
    }
    EXPECT_FALSE(input::replaying());
    EXPECT_EQ(input::replayedFrames(), 40u);
    EXPECT_TRUE(Logged("live input is ignored while the log plays", LogLevel::Warning));
    // The recording saw something move: the comparison above had something to compare.
    EXPECT_NE(recorded[10].axisX, 0.0f);
}

TEST_F(InputLogTest, TheReplayRunsTheRecordedClock) {
    InputLog log;
    log.setup.scene = "Test";
    // The log has no events, so the frame count alone decides how long the replay lasts.
    log.frames = 3;
    log.frameTimes = {0.01, 0.2, 1.0 / 30.0};
    input::StartReplay(log);
    std::vector<double> seen;
    while (input::replaying()) {
        // Asked for before the step, since the frame has to run with the recorded length.
        const double dt = input::ReplayNextFrameTime();
        seen.push_back(dt);
        Step(1, dt);
    }
    // Equal lists mean that the loop ran exactly three times, with each length unchanged and in
    // its place.
    EXPECT_EQ(seen, log.frameTimes);

    // With the list empty, the single frame time is used instead. This replay is not played out;
    // the fixture's tear-down stops it.
    log.frameTimes.clear();
    log.frameTime = 0.025;
    input::StartReplay(log);
    EXPECT_EQ(input::ReplayNextFrameTime(), 0.025);
}

TEST_F(InputLogTest, TheDataDigestFollowsTheSaveAndThePreferences) {
    // Taken before this test writes anything, as the base for the comparisons below.
    const std::string empty = input::DataFolderDigest(dataDir);
    EXPECT_EQ(empty.size(), 64u);
    // A file stream does not create directories, so the folder must exist before the first file is
    // opened.
    std::filesystem::create_directories(dataDir);
    std::ofstream(dataDir + "/longshot.log") << "log lines do not count";
    EXPECT_EQ(input::DataFolderDigest(dataDir), empty);
    std::ofstream(dataDir + "/prefs.json") << "{}";
    const std::string withPrefs = input::DataFolderDigest(dataDir);
    EXPECT_NE(withPrefs, empty);
    // Compared with the digest that already covers the preferences, so the change can come only
    // from the save.
    std::ofstream(dataDir + "/SavedGame.json") << "{}";
    EXPECT_NE(input::DataFolderDigest(dataDir), withPrefs);
}

}  // namespace
