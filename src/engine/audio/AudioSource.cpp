/*
 * Forwards playback requests of a source to the audio system, which is handed the source's own
 * pointer on each call. Starting a sound needs a clip and an active, enabled source; stopping and
 * pausing are passed on without a check. Enabling may start the clip, while disabling and
 * destruction both stop the source's voices.
 */
#include "engine/audio/AudioSystem.h"
#include "platform/Audio.h"
#include "platform/Debug.h"

AudioSource::~AudioSource() { audio::StopVoices(this, false); }

void AudioSource::Reflect(Reflector<AudioSource>& r) {
    r.field("clip", &AudioSource::clip)
        .field("mute", &AudioSource::mute)
        .field("volume", &AudioSource::volume).range(0, 1)
        .field("pitch", &AudioSource::pitch).range(0, 3)
        .field("priority", &AudioSource::priority).range(0, 256)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("ignoreListenerPause", &AudioSource::ignoreListenerPause)
        .method("Play", &AudioSource::Play)
        .method("Stop", &AudioSource::Stop)
        .method("Pause", &AudioSource::Pause)
        .method("UnPause", &AudioSource::UnPause);
}

namespace {
// A source that is switched off stays silent; say so once, not on every shot.
bool CanPlay(const AudioSource& s, bool& warned) {
    // The flag belongs to the source and is shared by Play and PlayOneShot, so one warning covers
    // both.
    if (s.isActiveAndEnabled()) return true;
    if (!warned) {
        warned = true;
        Debug::LogWarning("AudioSource on \"" + s.name() + "\" is disabled or inactive; it cannot play");
    }
    return false;
}
}  // namespace

void AudioSource::Play() {
    // CanPlay is asked first, so an inactive source warns even when it has no clip.
    if (!CanPlay(*this, warnedInactive_) || !clip) return;
    // Must precede StartVoice, as it acts on this source's voices.
    audio::StopVoices(this, true);
    audio::StartVoice(this, clip, false, 1.0f);
}

void AudioSource::Stop() { audio::StopVoices(this, false); }

void AudioSource::Pause() { audio::PauseVoices(this, true); }

void AudioSource::UnPause() { audio::PauseVoices(this, false); }

void AudioSource::PlayOneShot(const std::shared_ptr<const AudioClip>& oneShot, float volumeScale) {
    // A null clip returns before CanPlay and so gives no warning.
    if (!oneShot || !CanPlay(*this, warnedInactive_)) return;
    // Existing voices are not stopped here, unlike in Play.
    audio::StartVoice(this, oneShot, true, volumeScale);
}

bool AudioSource::isPlaying() const { return audio::SourcePlaying(this); }

float AudioSource::time() const { return audio::SourceTime(this); }

void AudioSource::SetTime(float seconds) { audio::SeekSource(this, seconds); }

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

LONGSHOT_COMPONENT(AudioSource)
