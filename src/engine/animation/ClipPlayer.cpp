/*
 * Lets game code play clips by name: names are resolved against the player's clip records, and a
 * ClipMixer created on first use does the timing and blending. Resolve stands before every call
 * that starts a clip, so the mixer receives only records with a positive length. Queries and stops
 * go straight to the mixer, where a clip that never played reads as 0 or not playing.
 */
#include <algorithm>
#include <set>

#include "engine/animation/AnimationSystem.h"
#include "engine/animation/ClipMixer.h"
#include "platform/Animation.h"
#include "platform/Debug.h"

void AnimationClipInfo::Reflect(Reflector<AnimationClipInfo>& r) {
    r.field("name", &AnimationClipInfo::name)
        .field("length", &AnimationClipInfo::length).above(0).unit("s")
        .field("loop", &AnimationClipInfo::loop)
        .field("speed", &AnimationClipInfo::speed).min(0);
}
LONGSHOT_RECORD(AnimationClipInfo)

ClipPlayer::ClipPlayer() { animation::MutableClipPlayers().push_back(this); }

ClipPlayer::~ClipPlayer() {
    // Leaves the registry before the memory goes, as AdvanceAll follows these raw pointers every
    // frame.
    auto& v = animation::MutableClipPlayers();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void ClipPlayer::Reflect(Reflector<ClipPlayer>& r) {
    // The casts below pick the overloads without arguments, since Play and Stop also exist with a
    // clip name.
    r.field("clips", &ClipPlayer::clips)
        .field("clip", &ClipPlayer::clip)
        .field("playAutomatically", &ClipPlayer::playAutomatically)
        .method("Play", static_cast<void (ClipPlayer::*)()>(&ClipPlayer::Play))
        .method("Stop", static_cast<void (ClipPlayer::*)()>(&ClipPlayer::Stop));
}

ClipMixer& ClipPlayer::mixer() const {
    if (!mixer_) mixer_ = std::make_unique<ClipMixer>();
    return *mixer_;
}

const AnimationClipInfo* ClipPlayer::GetClip(std::string_view n) const {
    // With duplicate names the first record wins.
    for (const AnimationClipInfo& c : clips)
        if (c.name == n) return &c;
    return nullptr;
}

namespace {
// A rifle asks for its bolt clip every frame; a missing clip is reported once per player and name.
const AnimationClipInfo* Resolve(const ClipPlayer& p, std::string_view n, const char* call) {
    const AnimationClipInfo* c = p.GetClip(n);
    // A clip of length 0 that doesn't loop would count as finished at its first Advance.
    if (c && c->length > 0) return c;
    static auto* seen = new std::set<std::string>();
    // The call isn't part of the key, so a failed Play silences the report of a later CrossFade to
    // the same name.
    std::string key = std::to_string(p.GetInstanceID()) + "|" + std::string(n);
    if (seen->insert(key).second) {
        if (c)
            Debug::LogError("ClipPlayer on \"" + p.name() + "\": clip \"" + std::string(n) +
                            "\" has no length; " + call + " skipped");
        else
            Debug::LogError("ClipPlayer on \"" + p.name() + "\": no clip named \"" + std::string(n) + "\"; " + call +
                            " skipped");
    }
    return nullptr;
}
}  // namespace

void ClipPlayer::Play() {
    if (clip.empty()) {
        Resolve(*this, "", "Play");
        return;
    }
    Play(clip);
}

bool ClipPlayer::Play(std::string_view n) {
    const AnimationClipInfo* c = Resolve(*this, n, "Play");
    if (!c) return false;
    // The mixer copies the record, so edits to clips reach a running clip only when it is started
    // again.
    mixer().Play(*c);
    return true;
}

void ClipPlayer::CrossFade(std::string_view n, float fade, bool stopAll) {
    if (const AnimationClipInfo* c = Resolve(*this, n, "CrossFade")) mixer().CrossFade(*c, fade, stopAll);
}

void ClipPlayer::PlayQueued(std::string_view n) {
    if (const AnimationClipInfo* c = Resolve(*this, n, "PlayQueued")) mixer().Queue(*c);
}

// Clears the queue as well, whereas stopping by name leaves it, and the next Advance may then
// start a waiting clip.
void ClipPlayer::Stop() { mixer().StopAll(); }

void ClipPlayer::Stop(std::string_view n) { mixer().Stop(n); }

bool ClipPlayer::IsPlaying(std::string_view n) const { return mixer().IsPlaying(n); }

bool ClipPlayer::isPlaying() const { return mixer().AnyPlaying(); }

float ClipPlayer::GetNormalizedTime(std::string_view n) const {
    const ClipMixer::Clip* c = mixer().Find(n);
    // A looping clip counts past 1, so 2.5 means halfway through its third round.
    return c ? c->normalized() : 0;
}

void ClipPlayer::SetNormalizedTime(std::string_view n, float t) {
    // Moves the time only and doesn't start the clip: 0.25 on a 2 s clip sets 0.5 s. Negative
    // values go to the start.
    if (ClipMixer::Clip* c = mixer().Find(n)) c->time = std::max(0.0f, t) * c->info.length;
}

float ClipPlayer::GetWeight(std::string_view n) const {
    const ClipMixer::Clip* c = mixer().Find(n);
    return c ? c->weight : 0;
}

size_t ClipPlayer::queuedCount() const { return mixer().queued(); }

void ClipPlayer::OnEnable() {
    // Play would stop whatever is running, so a player enabled again in the middle of a clip
    // carries on with it.
    if (playAutomatically && !clip.empty() && !isPlaying()) Play();
}

// AdvanceAll skips disabled players, so their clips hold their time and weight until they are
// enabled again.
void ClipPlayer::Advance(float dt) { mixer().Advance(dt); }

LONGSHOT_COMPONENT(ClipPlayer)
