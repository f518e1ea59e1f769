// Weights and times of named clips for the ClipPlayer, without the object model.
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Animation.h"

/// Plays, cross-fades and queues named clips.
class ClipMixer {
public:
    /// One clip as it plays.
    struct Clip {
        AnimationClipInfo info;  ///< copy of the clip record taken when it started
        float time = 0;          ///< seconds of clip time played (speed applied)
        float weight = 0;        ///< blend weight 0..1
        float target = 0;        ///< weight being faded to
        float fadeRate = 0;      ///< weight change per second (0: no fade running)
        bool playing = false;    ///< advancing
        bool stopAtZero = false; ///< stop once faded out
        /// Normalised time: loops played (grows past 1 for looping clips).
        float normalized() const { return info.length > 0 ? time / info.length : 0; }
    };

    /// Plays a clip at full weight at once and stops every other clip.
    void Play(const AnimationClipInfo& info);
    /// Fades a clip in over fade seconds; stopAll fades the others out and stops them.
    void CrossFade(const AnimationClipInfo& info, float fade, bool stopAll);
    /// Adds a clip to play once nothing plays any more.
    void Queue(const AnimationClipInfo& info);
    /// Stops every clip (rewinding them) and empties the queue.
    void StopAll();
    /// Stops one clip and rewinds it.
    void Stop(std::string_view name);
    /// Advances clip times and fades by dt seconds; starts the queue's head once nothing plays.
    void Advance(float dt);

    /// The clip's state, or null when it never played.
    const Clip* Find(std::string_view name) const;
    /// Mutable clip state, or null.
    Clip* Find(std::string_view name);
    /// True while the clip plays.
    bool IsPlaying(std::string_view name) const;
    /// True while any clip plays.
    bool AnyPlaying() const;
    /// Clips seen so far (playing or not).
    const std::vector<Clip>& clips() const { return clips_; }
    /// Clips waiting in the queue.
    size_t queued() const { return queue_.size(); }

private:
    Clip& Get(const AnimationClipInfo& info);
    static void Rewind(Clip& c);
    // Plays a clip at full weight at once (from its start unless it is already playing).
    static void ShowFully(Clip& c);
    std::vector<Clip> clips_;
    std::deque<AnimationClipInfo> queue_;
};
