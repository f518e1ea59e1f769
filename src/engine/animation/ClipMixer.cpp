/*
 * Keeps one entry per clip name and moves its time and weight forward in Advance. Play and
 * CrossFade only set weights, targets and rates; Advance carries the fades out, ends finished
 * clips and then starts the queue's head if nothing plays.
 */
#include "engine/animation/ClipMixer.h"

#include <algorithm>

ClipMixer::Clip& ClipMixer::Get(const AnimationClipInfo& info) {
    // The reference returned is valid only until another clip is added, since growing the vector
    // can move its entries.
    for (Clip& c : clips_)
        if (c.info.name == info.name) {
            // The record may have been edited since the clip last played.
            c.info = info;
            return c;
        }
    clips_.push_back(Clip{info});
    return clips_.back();
}

void ClipMixer::Rewind(Clip& c) {
    c.playing = false;
    c.time = 0;
    c.weight = c.target = c.fadeRate = 0;
    c.stopAtZero = false;
}

void ClipMixer::ShowFully(Clip& c) {
    // A clip that is already playing keeps its time: calling Play every frame must not freeze it.
    if (!c.playing) c.time = 0;
    c.playing = true;
    c.weight = c.target = 1;
    c.fadeRate = 0;
    c.stopAtZero = false;
}

void ClipMixer::Play(const AnimationClipInfo& info) {
    // Clips that have already finished are left alone, so they still read as resting on their last
    // frame.
    for (Clip& c : clips_)
        if (c.info.name != info.name && c.playing) Rewind(c);
    ShowFully(Get(info));
}

void ClipMixer::CrossFade(const AnimationClipInfo& info, float fade, bool stopAll) {
    // Also keeps the division below from seeing zero.
    if (fade <= 0) {
        if (stopAll) {
            Play(info);
            return;
        }
        ShowFully(Get(info));
        return;
    }
    // Rate for a full 0 to 1 change: a fade of 0.25 s gives 4 per second, so a clip already at
    // weight 0.5 arrives in 0.125 s.
    const float rate = 1.0f / fade;
    if (stopAll)
        for (Clip& o : clips_)
            if (o.info.name != info.name && o.playing) {
                o.target = 0;
                o.fadeRate = rate;
                o.stopAtZero = true;
            }
    Clip& c = Get(info);
    // A clip still playing, perhaps half faded out, turns back from its current weight and time
    // without a jump.
    if (!c.playing) {
        c.time = 0;
        c.weight = 0;
    }
    c.playing = true;
    c.target = 1;
    c.fadeRate = rate;
    c.stopAtZero = false;
}

void ClipMixer::Queue(const AnimationClipInfo& info) {
    // The queue is checked too, so a new clip can't overtake those waiting.
    if (!AnyPlaying() && queue_.empty()) {
        Play(info);
        return;
    }
    queue_.push_back(info);
}

void ClipMixer::StopAll() {
    for (Clip& c : clips_) Rewind(c);
    queue_.clear();
}

void ClipMixer::Stop(std::string_view name) {
    if (Clip* c = Find(name)) Rewind(*c);
}

void ClipMixer::Advance(float dt) {
    for (Clip& c : clips_) {
        if (!c.playing) continue;
        c.time += dt * c.info.speed;
        if (c.time < 0) c.time = 0;
        if (c.fadeRate > 0) {
            float step = c.fadeRate * dt;
            // Clamping lands exactly on the target, which the equality test below relies on. At
            // rate 4 and dt 0.1 the weight goes 0, 0.4, 0.8, 1.
            if (c.weight < c.target)
                c.weight = std::min(c.target, c.weight + step);
            else
                c.weight = std::max(c.target, c.weight - step);
            if (c.weight == c.target) c.fadeRate = 0;
        }
        if (c.stopAtZero && c.weight <= 0) {
            Rewind(c);
            continue;
        }
        if (!c.info.loop && c.time >= c.info.length) {
            // A finished clip rests on its last frame: readers still see normalised time 1.
            c.time = c.info.length;
            c.playing = false;
            c.weight = c.target = c.fadeRate = 0;
        }
    }
    if (!queue_.empty() && !AnyPlaying()) {
        // Copied because pop_front destroys the queued record.
        AnimationClipInfo head = queue_.front();
        queue_.pop_front();
        Play(head);
    }
}

const ClipMixer::Clip* ClipMixer::Find(std::string_view name) const {
    for (const Clip& c : clips_)
        if (c.info.name == name) return &c;
    return nullptr;
}

ClipMixer::Clip* ClipMixer::Find(std::string_view name) {
    for (Clip& c : clips_)
        if (c.info.name == name) return &c;
    return nullptr;
}

bool ClipMixer::IsPlaying(std::string_view name) const {
    const Clip* c = Find(name);
    return c && c->playing;
}

bool ClipMixer::AnyPlaying() const {
    return std::any_of(clips_.begin(), clips_.end(), [](const Clip& c) { return c.playing; });
}
