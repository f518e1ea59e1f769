// Audio: clips, sources on game objects, and the listener's global pause and volume.
// Sound runs on real time: the time scale changes nothing unless the game sets a source's pitch.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

/// Decoded sound: interleaved float stereo at the mixer's rate (asset kind "audio").
class AudioClip {
public:
    /// Sample rate of every clip and of the mixer, in frames per second.
    static constexpr int kOutputRate = 44100;
    /// Channels of every stored clip (stereo).
    static constexpr int kOutputChannels = 2;

    /// Builds a clip from interleaved float samples of any channel count and rate (converted to stereo at
    /// kOutputRate); null when the input is empty or malformed.
    static std::shared_ptr<AudioClip> Create(std::string name, const std::vector<float>& samples, int channels,
                                             int frequency);
    /// Builds a clip from interleaved stereo samples already at kOutputRate, taking them over (no
    /// copy); null when they are empty or not whole frames.
    static std::shared_ptr<AudioClip> FromOutputSamples(std::string name, std::vector<float> samples);
    /// Loads a clip by asset value: a WAV path under content/ or a built-in "synth:<name>"; null with an error
    /// logged when it cannot.
    static std::shared_ptr<const AudioClip> Load(std::string_view value);
    /// Names of the built-in generated sounds ("synth:shot", ...).
    static std::vector<std::string> BuiltinNames();

    /// The clip's name (its path or synth name).
    const std::string& name() const { return name_; }
    /// Length in seconds.
    float length() const { return (float)frames() / (float)kOutputRate; }
    /// Number of stereo frames.
    size_t frames() const { return samples_.size() / kOutputChannels; }
    /// Sample rate (always kOutputRate).
    int frequency() const { return kOutputRate; }
    /// Channel count (always kOutputChannels).
    int channels() const { return kOutputChannels; }
    /// Interleaved stereo samples in -1..1.
    const std::vector<float>& samples() const { return samples_; }

private:
    std::string name_;
    std::vector<float> samples_;
};
/// Audio clip fields are assets of kind "audio".
template <>
struct AssetTraits<const AudioClip> {
    static constexpr const char* kind = "audio";  ///< asset kind tag
};
/// Mutable pointers name the same asset kind.
template <>
struct AssetTraits<AudioClip> {
    static constexpr const char* kind = "audio";  ///< asset kind tag
};

/// Plays clips: one main clip (Play/Stop/Pause) and any number of one-shots.
class AudioSource : public Behaviour {
public:
    AudioSource() = default;
    ~AudioSource() override;
    /// Reflects the designer fields.
    static void Reflect(Reflector<AudioSource>& r);

    std::shared_ptr<const AudioClip> clip;  ///< the main clip
    bool mute = false;                      ///< silent but still playing
    float volume = 1;                       ///< 0..1
    float pitch = 1;                        ///< playback rate: 1 normal, 0.5 an octave down (0..3)
    int priority = 128;                     ///< 0 most important .. 256 least; decides who is heard when voices run out
    bool loop = false;                      ///< the main clip repeats
    bool playOnAwake = true;                ///< plays the main clip whenever the source becomes enabled
    bool ignoreListenerPause = false;       ///< keeps playing while AudioListener::pause is set (menu clicks)

    /// Plays the main clip from its start (restarts it when it already plays).
    void Play();
    /// Stops the main clip and every one-shot.
    void Stop();
    /// Pauses the main clip and the one-shots; UnPause or Play resumes.
    void Pause();
    /// Resumes after Pause.
    void UnPause();
    /// Plays a clip once over whatever plays, at volume x volumeScale.
    void PlayOneShot(const std::shared_ptr<const AudioClip>& oneShot, float volumeScale = 1.0f);
    /// True while the main clip or a one-shot plays (false while paused by Pause).
    bool isPlaying() const;
    /// Play position of the main clip in seconds (0 when it does not play).
    float time() const;
    /// Moves the main clip's play position (seconds).
    void SetTime(float seconds);

    /// Starts the main clip when playOnAwake.
    void OnEnable() override;
    /// Stops everything.
    void OnDisable() override;

private:
    bool warnedInactive_ = false;
};

/// The ears of the scene: global pause and volume of every source.
class AudioListener : public Behaviour {
public:
    /// Reflects (no designer fields).
    static void Reflect(Reflector<AudioListener>& r);
    /// True while every source is paused (sound off).
    static bool pause();
    /// Pauses or resumes every source (those with ignoreListenerPause excepted); they resume where they were.
    static void SetPause(bool paused);
    /// Master volume 0..1.
    static float volume();
    /// Sets the master volume (clamped to 0..1).
    static void SetVolume(float v);
};
