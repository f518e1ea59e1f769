// The software mixer: voices, pitch by resampling, priority culling. It runs on the audio
// thread when there is a device, and on the game thread (advancing without output) headless.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Audio.h"

/// Per-voice values the game thread refreshes every frame.
struct MixParams {
    float gain = 1;       ///< final linear gain (volume x scale x listener volume; 0 when muted)
    float pitch = 1;      ///< source frames advanced per output frame
    bool loop = false;    ///< wraps at the end instead of ending
    bool paused = false;  ///< holds its position, silent
    int priority = 128;   ///< lower is more important
};

/// A message from the game thread to the mixer.
struct MixCommand {
    enum Kind { Start, Stop, Update, Seek, StopAll } kind = Update;  ///< what to do
    uint32_t id = 0;                          ///< voice id
    std::shared_ptr<const AudioClip> clip;    ///< Start: the clip
    MixParams params;                         ///< Start, Update
    double position = 0;                      ///< Start, Seek: position in frames
};

/// What the mixer tells the game thread back.
struct MixStatus {
    std::vector<std::pair<uint32_t, double>> positions;  ///< live voices and their positions (frames)
    std::vector<uint32_t> ended;                         ///< voices that reached their end since the last report
    std::vector<uint32_t> audible;                       ///< voices mixed in the last block
};

/// Mixes voices into interleaved stereo float.
class Mixer {
public:
    /// Most voices heard at once; the rest play on silently (by priority, then the newest first).
    int maxAudible = 32;

    /// Applies one command.
    void Apply(const MixCommand& c);
    /// Renders frames of stereo into out (frames x 2 floats), or only advances the voices when out is null.
    void Mix(float* out, int frames);
    /// Moves the positions, the ended voices and the audible set into status.
    void Collect(MixStatus& status);
    /// Number of live voices.
    size_t voiceCount() const { return voices_.size(); }

    /// Linear-interpolated stereo sample of a clip at a fractional frame position (wrapping when loop).
    static void Sample(const AudioClip& clip, double pos, bool loop, float& left, float& right);

private:
    struct Voice {
        uint32_t id;
        std::shared_ptr<const AudioClip> clip;
        double pos = 0;
        MixParams p;
        uint64_t order = 0;
    };
    Voice* Find(uint32_t id);
    void ChooseAudible();
    std::vector<Voice> voices_;
    std::vector<uint32_t> ended_;
    std::vector<uint32_t> audible_;
    std::vector<size_t> scratch_;
    uint64_t nextOrder_ = 0;
};
