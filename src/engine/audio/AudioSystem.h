// The audio system as the engine and tests see it: what plays, and whether a device is open.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"

namespace audio {

/// One sound as the game thread last saw it.
struct VoiceInfo {
    uint32_t id = 0;             ///< voice id
    std::string clip;            ///< clip name
    ObjectHandle source;         ///< the AudioSource that plays it
    bool oneShot = false;        ///< started by PlayOneShot
    bool loop = false;           ///< repeats
    bool paused = false;         ///< held by Pause or the listener's pause
    bool audible = false;        ///< mixed in the last block (not culled, not paused)
    float time = 0;              ///< play position in seconds
    float gain = 0;              ///< final gain (0 when muted)
    float pitch = 1;             ///< playback rate
};

/// Every voice that plays (or is paused), oldest first.
std::vector<VoiceInfo> ActiveVoices();
/// True when sound goes to a device; false headless (voices still advance with real frame time).
bool HasDevice();
/// Switches to the SDL device (true) or the silent mixer (false); playing voices are dropped. False when
/// a device was asked for and none could be opened (the silent mixer stays).
bool UseDevice(bool device);
/// Sends the frame's changes to the mixer and reads back positions and ended voices; the frame loop
/// calls it once per frame with the frame's real duration.
void Flush(double realDt);

/// Starts a voice for a source; returns its id (0 when there is nothing to play).
uint32_t StartVoice(AudioSource* source, std::shared_ptr<const AudioClip> clip, bool oneShot, float volumeScale);
/// Stops a source's voices (only its main clip when mainOnly).
void StopVoices(const AudioSource* source, bool mainOnly);
/// Pauses or resumes a source's voices.
void PauseVoices(const AudioSource* source, bool paused);
/// True when a source has an unpaused voice.
bool SourcePlaying(const AudioSource* source);
/// Position in seconds of a source's main voice (0 when none).
float SourceTime(const AudioSource* source);
/// Moves a source's main voice.
void SeekSource(const AudioSource* source, float seconds);

}  // namespace audio

#include <nlohmann/json.hpp>
#include <optional>

namespace audio {
/// The scenario check "expectSound": nothing when it holds, else what was seen.
std::optional<std::string> CheckSound(const nlohmann::json& step);
}  // namespace audio
