/*
 * Holds the live voices and adds them up into stereo blocks. Apply edits the voice list, Mix
 * chooses who is heard, advances the unpaused voices and removes finished ones, and Collect
 * reports the result. Ended ids wait in ended_ until Collect takes them, while the audible set
 * stays as the last Mix left it. Nothing here locks, so calls on one mixer must not overlap.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

Mixer::Voice* Mixer::Find(uint32_t id) {
    for (Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

// Stop, Update and Seek do nothing for an unknown id, which is normal: a voice can reach its end
// before a command sent for it arrives.
void Mixer::Apply(const MixCommand& c) {
    switch (c.kind) {
        case MixCommand::Start: {
            if (!c.clip || c.clip->frames() == 0) {
                // Reporting the voice as ended lets the game thread drop its record, which would
                // otherwise wait for an end that never comes.
                ended_.push_back(c.id);
                return;
            }
            Voice v{c.id, c.clip, std::max(0.0, c.position), c.params, nextOrder_++};
            voices_.push_back(std::move(v));
            break;
        }
        case MixCommand::Stop:
            voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == c.id; }),
                          voices_.end());
            break;
        case MixCommand::Update:
            if (Voice* v = Find(c.id)) v->p = c.params;
            break;
        case MixCommand::Seek:
            if (Voice* v = Find(c.id)) v->pos = std::clamp(c.position, 0.0, (double)v->clip->frames());
            break;
        case MixCommand::StopAll:
            voices_.clear();
            break;
    }
}

void Mixer::ChooseAudible() {
    audible_.clear();
    scratch_.clear();
    for (size_t i = 0; i < voices_.size(); ++i)
        if (!voices_[i].p.paused) scratch_.push_back(i);
    // Lower priority numbers win; among equals the newest sound is the one the player just caused.
    std::sort(scratch_.begin(), scratch_.end(), [this](size_t a, size_t b) {
        const Voice& x = voices_[a];
        const Voice& y = voices_[b];
        if (x.p.priority != y.p.priority) return x.p.priority < y.p.priority;
        return x.order > y.order;
    });
    size_t n = std::min(scratch_.size(), (size_t)std::max(0, maxAudible));
    // Ids are stored, not indices, because Mix erases voices while it still consults this list.
    for (size_t i = 0; i < n; ++i) audible_.push_back(voices_[scratch_[i]].id);
}

void Mixer::Sample(const AudioClip& clip, double pos, bool loop, float& left, float& right) {
    const auto& s = clip.samples();
    const size_t frames = clip.frames();
    left = right = 0;
    if (frames == 0 || pos < 0) return;
    size_t i0 = (size_t)pos;
    if (i0 >= frames) {
        if (!loop) return;
        i0 %= frames;
    }
    size_t i1 = i0 + 1;
    // At the last frame a loop blends into frame 0, while a single play holds its value. In a
    // looping clip of 4 frames, position 3.5 is half frame 3 and half frame 0.
    if (i1 >= frames) i1 = loop ? 0 : i0;
    float f = (float)(pos - std::floor(pos));
    left = s[i0 * 2] + (s[i1 * 2] - s[i0 * 2]) * f;
    right = s[i0 * 2 + 1] + (s[i1 * 2 + 1] - s[i0 * 2 + 1]) * f;
}

void Mixer::Mix(float* out, int frames) {
    if (frames <= 0) return;
    if (out) std::fill(out, out + (size_t)frames * 2, 0.0f);
    ChooseAudible();
    for (size_t vi = 0; vi < voices_.size();) {
        Voice& v = voices_[vi];
        if (v.p.paused) {
            ++vi;
            continue;
        }
        const double len = (double)v.clip->frames();
        const double step = std::clamp((double)v.p.pitch, 0.0, 3.0);
        bool ended = false;
        const bool heard = out && v.p.gain > 0 &&
                           std::find(audible_.begin(), audible_.end(), v.id) != audible_.end();
        if (heard) {
            for (int f = 0; f < frames; ++f) {
                if (v.pos >= len) {
                    if (!v.p.loop) {
                        ended = true;
                        break;
                    }
                    // The remainder is kept so that a loop stays in time: with 100 frames, 100.5
                    // continues at 0.5.
                    v.pos = std::fmod(v.pos, len);
                }
                float l, r;
                Sample(*v.clip, v.pos, v.p.loop, l, r);
                out[f * 2] += l * v.p.gain;
                out[f * 2 + 1] += r * v.p.gain;
                v.pos += step;
            }
            // A voice whose last step lands on the end finishes in this block, not at the start of
            // the next.
            if (!ended && !v.p.loop && v.pos >= len) ended = true;
        } else {
            // Unheard voices keep time so they come back in step.
            v.pos += step * frames;
            if (v.pos >= len) {
                if (v.p.loop)
                    v.pos = std::fmod(v.pos, len);
                else
                    ended = true;
            }
        }
        if (ended) {
            ended_.push_back(v.id);
            voices_.erase(voices_.begin() + (std::ptrdiff_t)vi);
            continue;
        }
        ++vi;
    }
    // Clamping waits until the voices are summed: two at 0.7 make 1.4, which is cut to 1.
    if (out)
        for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Ended ids are appended, so the caller must clear its list between reports.
void Mixer::Collect(MixStatus& status) {
    status.positions.clear();
    for (const Voice& v : voices_) status.positions.emplace_back(v.id, v.pos);
    status.ended.insert(status.ended.end(), ended_.begin(), ended_.end());
    ended_.clear();
    status.audible = audible_;
}
