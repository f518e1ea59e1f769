// Scenario check: {"do": "expectSound", "clip": "synth:shot"} passes while a voice of that clip
// plays; "playing": false asks for none; "path" limits it to the source on that object.
#include "engine/Scenario.h"
#include "engine/audio/AudioSystem.h"

namespace audio {

// Compares the game thread's voice list with what a scenario step expects. The step's arguments
// are checked first, then an optional path is resolved to one source's handle, and the scan of
// ActiveVoices looks for a voice that fits both filters. Either filter may be left out, but not
// both.
std::optional<std::string> CheckSound(const nlohmann::json& step) {
    const std::string op = "expectSound";
    StepArgs args(step);
    const bool wantPlaying = args.flag("playing", true);
    const std::string clip = args.text("clip");
    const std::string path = args.text("path");
    if (args.fault()) return op + ": " + *args.fault();
    ObjectHandle only;
    bool byPath = false;
    if (args.has("path")) {
        GameObject* go = FindObjectByPath(path);
        if (!go) return op + ": no object at \"" + path + "\"";
        AudioSource* s = go->GetComponent<AudioSource>();
        if (!s) return op + ": \"" + path + "\" has no AudioSource";
        only = s->handle();
        byPath = true;
    }
    if (clip.empty() && !byPath) return op + ": needs \"clip\" or \"path\"";
    bool found = false;
    std::string heard;
    for (const VoiceInfo& v : ActiveVoices()) {
        // A voice held by its own or the listener's pause does not count as playing.
        if (v.paused) continue;
        if (!heard.empty()) heard += ", ";
        // Each unpaused voice is noted, matching or not, so a failure can tell what was playing
        // instead.
        heard += v.clip;
        if ((clip.empty() || v.clip == clip) && (!byPath || v.source == only)) found = true;
    }
    if (found == wantPlaying) return std::nullopt;
    std::string what = (clip.empty() ? "a sound" : "\"" + clip + "\"") + (byPath ? " on \"" + path + "\"" : "");
    return op + ": " + what + (wantPlaying ? " is not playing" : " is playing") + " (playing: " +
           (heard.empty() ? "nothing" : heard) + ")";
}

}  // namespace audio

namespace {
const bool kChecks = RegisterScenarioCheck("expectSound", audio::CheckSound);
}
