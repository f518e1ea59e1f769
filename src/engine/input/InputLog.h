// The input log of a run: what it started with and every raw input event by frame, so that
// the run can be played again from the log alone (--record FILE, --replay FILE).
//
// The log sits between the producers of raw input (the window, the scenario driver, the
// game's own injected touches) and the input system: recording copies each frame's queue as
// the input phase is about to read it; replaying throws away what the producers queued and
// queues the recorded events instead. With the same seed, start, data folder and frame times
// the replayed run reaches the same state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/InputEvents.h"

namespace input {

/// How a recorded run started.
struct RunSetup {
    uint64_t seed = 0;        ///< seed of the random engine
    int level = -1;           ///< direct mission level (1-based), -1 when the run started in a scene
    int rifle = -1;           ///< direct mission rifle (0-based), -1 with no level
    std::string scene;        ///< start scene when there is no level
    int width = 1280;         ///< screen size in pixels (touch positions and look axes depend on it)
    int height = 720;
    bool autoplay = false;    ///< the game's bot played the run
    bool rendered = false;    ///< the run was drawn (window or offscreen): drawing poses bodies and rifles
    std::string dataDigest;   ///< digest of the data folder's save and preference files at the start
};

/// One recorded event and the frame (1-based, counted from the start of the recording) it was read in.
struct LoggedEvent {
    uint64_t frame = 0;
    InputEvent event;
    bool cancel = false;  ///< the window took every touch away (focus lost) instead of an event
};

/// A whole log.
struct InputLog {
    RunSetup setup;
    std::vector<LoggedEvent> events;  ///< in frame order, then arrival order
    uint64_t frames = 0;              ///< frames the run lasted
    double frameTime = 1.0 / 60.0;    ///< real seconds of every frame, when all were equal
    std::vector<double> frameTimes;   ///< real seconds of each frame when they differed (a window)
    std::string hash;                 ///< state digest at the end of the run (empty when not taken)
};

/// The log as JSON text.
std::string WriteInputLog(const InputLog& log);
/// Reads a log from JSON text; false with the reason in error for anything that is not a
/// well-formed log (nothing here throws, whatever the text holds).
bool ParseInputLog(const std::string& text, InputLog& out, std::string& error);

/// Starts recording from the next frame on (forgets an earlier recording).
void StartRecording(const RunSetup& setup);
/// True while recording.
bool recording();
/// The real seconds the frame about to run is given, exactly as passed to the frame loop (the
/// recording keeps them so a replay runs the same clock). Without it the recording takes the
/// frame clock's single-precision value.
void NoteFrameTime(double realDt);
/// The recording so far, with its frame count; the hash is left for the caller.
InputLog TakeRecording();

/// Starts playing a log back from the next frame on.
void StartReplay(InputLog log);
/// True while a replay has frames left to play.
bool replaying();
/// Frames played back so far.
uint64_t replayedFrames();
/// Real seconds of the next frame of the replay (the recorded time of that frame).
double ReplayNextFrameTime();
/// Stops recording and replaying.
void StopInputLog();

/// Digest of the data folder's save file and preferences (the state a run starts from).
std::string DataFolderDigest(const std::string& dataDir);

}  // namespace input
