// The game-thread side of audio: voices per source, the per-frame hand-off to the mixer, and
// the two back ends (an SDL device whose callback mixes, or a silent mixer advanced by frame time).
#include "engine/core/SdlLibrary.h"
#include "engine/audio/AudioSystem.h"


#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/EngineSystem.h"
#include "engine/audio/ClipLoading.h"
#include "engine/audio/Mixer.h"
#include "platform/Debug.h"
#include "platform/Time.h"

namespace audio {
namespace {

// Each sound exists twice, as a GameVoice record on the game thread and as a mixer voice with the
// same id. Starting, stopping and seeking change the records at once and queue a command; Flush
// then queues changed settings, submits the queue to the backend, advances it, and reads back
// positions and ended ids. The records, queue and listener settings sit in one State that no lock
// guards, so its callers have to share a thread. Only DeviceBackend crosses to the audio thread,
// and it does so through its inbox and outbox.
class Backend {
public:
    virtual ~Backend() = default;
    virtual bool device() const = 0;
    // Takes the frame's commands (the vector is left empty).
    virtual void Submit(std::vector<MixCommand>& cmds) = 0;
    virtual void Tick(double realDt) {}
    // Replaces positions and audible voices, appends ended voices.
    virtual void Read(MixStatus& status) = 0;
};

// Headless: the same mixer, advanced on the game thread by real frame time, writing no sound.
class SilentBackend final : public Backend {
public:
    bool device() const override { return false; }
    void Submit(std::vector<MixCommand>& cmds) override {
        for (const MixCommand& c : cmds) mixer_.Apply(c);
        cmds.clear();
    }
    void Tick(double realDt) override {
        // The fraction of a frame is carried over so that rounding down does not slow the clock.
        // At 44100 Hz, ticks of 0.0125 s are 551.25 frames each: three ticks advance 551, and the
        // fourth, with 0.75 carried, advances 552.
        double exact = realDt * AudioClip::kOutputRate + carry_;
        int frames = (int)std::floor(exact);
        carry_ = exact - frames;
        mixer_.Mix(nullptr, frames);
    }
    void Read(MixStatus& status) override { mixer_.Collect(status); }

private:
    Mixer mixer_;
    double carry_ = 0;
};

// A window: the device's callback owns the mixer. The game thread only swaps command and status
// buffers under a lock held for a few copies, never while mixing.
class DeviceBackend final : public Backend {
public:
    static std::unique_ptr<DeviceBackend> Open(std::string& error) {
        if (!sdl::Open(error)) return nullptr;
        if (sdl::Get().InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = sdl::Get().GetError();
            return nullptr;
        }
        // The object must exist before the device opens because its address becomes the callback's
        // userdata; returning the unique_ptr later does not move the object itself.
        auto b = std::unique_ptr<DeviceBackend>(new DeviceBackend());
        SDL_AudioSpec want{}, have{};
        want.freq = AudioClip::kOutputRate;
        want.format = AUDIO_F32SYS;
        want.channels = AudioClip::kOutputChannels;
        want.samples = 1024;
        want.callback = &DeviceBackend::Callback;
        want.userdata = b.get();
        // No allowed changes: SDL converts to whatever the hardware wants behind our back.
        b->dev_ = sdl::Get().OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!b->dev_) {
            error = sdl::Get().GetError();
            // The destructor quits the subsystem only when dev_ is set, so this path has to
            // balance InitSubSystem itself.
            sdl::Get().QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        // SDL opens a device paused, so the callback cannot run before dev_ has been stored.
        sdl::Get().PauseAudioDevice(b->dev_, 0);
        return b;
    }
    ~DeviceBackend() override {
        if (dev_) {
            // Closing waits for a running callback to finish. It must happen here, before the
            // mixer, buffers and mutex that the callback uses are destroyed as members.
            sdl::Get().CloseAudioDevice(dev_);
            sdl::Get().QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    bool device() const override { return true; }
    void Submit(std::vector<MixCommand>& cmds) override {
        if (cmds.empty()) return;
        std::lock_guard<std::mutex> lock(m_);
        // Commands are appended, not swapped in, because several game frames can pass between two
        // callbacks and their order must survive.
        for (MixCommand& c : cmds) inbox_.push_back(std::move(c));
        cmds.clear();
    }
    void Read(MixStatus& status) override {
        std::lock_guard<std::mutex> lock(m_);
        status.positions = outbox_.positions;
        status.audible = outbox_.audible;
        // Positions and audible ids are snapshots that may be read twice, but an ended id is an
        // event: it is appended for the caller and then cleared here, so it is delivered once.
        status.ended.insert(status.ended.end(), outbox_.ended.begin(), outbox_.ended.end());
        outbox_.ended.clear();
    }

private:
    DeviceBackend() = default;
    static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
        // SDL gives the length in bytes. With two float channels a frame takes 8 bytes, so 8192
        // bytes are 1024 frames.
        static_cast<DeviceBackend*>(userdata)->Render(reinterpret_cast<float*>(stream),
                                                      len / (int)(sizeof(float) * AudioClip::kOutputChannels));
    }
    void Render(float* out, int frames) {
        {
            std::lock_guard<std::mutex> lock(m_);
            // work_ was emptied by the previous callback, so the swap takes the queued commands
            // and leaves an empty inbox without copying under the lock.
            work_.swap(inbox_);
        }
        for (const MixCommand& c : work_) mixer_.Apply(c);
        work_.clear();
        mixer_.Mix(out, frames);
        mixer_.Collect(scratch_);
        std::lock_guard<std::mutex> lock(m_);
        outbox_.positions.swap(scratch_.positions);
        outbox_.audible.swap(scratch_.audible);
        // Ended ids pile up in the outbox until the game thread reads them, since more than one
        // block may be mixed before that; replacing them would leave finished voices in the game's
        // list.
        outbox_.ended.insert(outbox_.ended.end(), scratch_.ended.begin(), scratch_.ended.end());
        scratch_.ended.clear();
    }

    SDL_AudioDeviceID dev_ = 0;
    std::mutex m_;
    std::vector<MixCommand> inbox_, work_;
    MixStatus outbox_, scratch_;
    Mixer mixer_;
};

// The game thread's record of a voice. pos counts clip frames and, like audible, is refreshed by
// Flush; sent holds the settings last queued for the mixer, which Flush compares against to find
// changes.
struct GameVoice {
    uint32_t id = 0;
    ObjectHandle source;
    std::shared_ptr<const AudioClip> clip;
    bool oneShot = false;
    float volumeScale = 1;
    bool paused = false;
    double pos = 0;
    bool audible = false;
    MixParams sent;
};

struct State {
    std::vector<GameVoice> voices;
    std::vector<MixCommand> pending;
    uint32_t nextId = 1;
    bool listenerPause = false;
    float listenerVolume = 1;
    std::unique_ptr<Backend> backend = std::make_unique<SilentBackend>();
    MixStatus status;
};

// Never freed: sources may still stop their voices while statics are torn down at exit.
State& S() {
    static auto* s = new State();
    return *s;
}

// Works out the mixer settings from the source's current fields. A volume of 0.5 with scale 2 and
// listener volume 0.5 gives gain 0.5; the scale has no upper limit here, so the gain can pass 1. A
// negative pitch becomes 0, which holds the voice in place without ending it.
MixParams ParamsFor(const GameVoice& v, const AudioSource& src) {
    const State& s = S();
    MixParams p;
    float vol = std::clamp(src.volume, 0.0f, 1.0f) * std::max(0.0f, v.volumeScale) * s.listenerVolume;
    p.gain = src.mute ? 0.0f : vol;
    p.pitch = std::clamp(src.pitch, 0.0f, 3.0f);
    p.loop = !v.oneShot && src.loop;
    p.paused = v.paused || (s.listenerPause && !src.ignoreListenerPause);
    p.priority = std::clamp(src.priority, 0, 256);
    return p;
}

bool SameParams(const MixParams& a, const MixParams& b) {
    return a.gain == b.gain && a.pitch == b.pitch && a.loop == b.loop && a.paused == b.paused &&
           a.priority == b.priority;
}

// Queues the stop only. The caller must also erase the record, because the mixer does not report a
// stopped voice as ended.
void PostStop(uint32_t id) {
    MixCommand c;
    c.kind = MixCommand::Stop;
    c.id = id;
    S().pending.push_back(std::move(c));
}

class AudioSystem final : public EngineSystem {
public:
    const char* systemName() const override { return "audio"; }
    void Startup(const EngineConfig& config) override {
        // Generated sounds are made once per data folder: the splash music alone takes longer
        // to make than a start-up may.
        SetSynthCacheFolder(config.dataDir.empty() ? std::string() : config.dataDir + "/soundcache");
        if (!config.headless) UseDevice(true);
    }
    void Shutdown() override {
        UseDevice(false);
        SetSynthCacheFolder("");
    }
    // After LateUpdate: every Play and Stop of the frame goes out together.
    void PreEndFrame() override { Flush(Time::unscaledDeltaTime()); }
};
AudioSystem g_audioSystem;
const bool kRegistered = RegisterEngineSystem(&g_audioSystem, SystemOrder::Audio);

}  // namespace

// The voices and queued commands are dropped because the next backend starts with an empty mixer
// that knows none of their ids.
bool UseDevice(bool device) {
    State& s = S();
    s.voices.clear();
    s.pending.clear();
    s.status = MixStatus{};
    // The old device is closed (its callback joined) before a new one opens.
    s.backend = std::make_unique<SilentBackend>();
    if (!device) return true;
    std::string error;
    auto dev = DeviceBackend::Open(error);
    if (!dev) {
        Debug::LogWarning("Audio: no output device (" + error + "); sound runs silent");
        return false;
    }
    s.backend = std::move(dev);
    Debug::Log("Audio: device open, 44100 Hz stereo");
    return true;
}

void Flush(double realDt) {
    State& s = S();
    for (size_t i = 0; i < s.voices.size();) {
        GameVoice& v = s.voices[i];
        AudioSource* src = Ref<AudioSource>::FromHandle(v.source).get();
        // A voice is stopped once its source's handle no longer resolves. The index stays put
        // after the erase because the next record has moved into this slot.
        if (!src) {
            PostStop(v.id);
            s.voices.erase(s.voices.begin() + (std::ptrdiff_t)i);
            continue;
        }
        MixParams p = ParamsFor(v, *src);
        if (!SameParams(p, v.sent)) {
            MixCommand c;
            c.kind = MixCommand::Update;
            c.id = v.id;
            c.params = p;
            s.pending.push_back(std::move(c));
            v.sent = p;
        }
        ++i;
    }
    s.backend->Submit(s.pending);
    s.backend->Tick(realDt);
    // Read appends to the ended list but replaces the other two, so only this one needs clearing
    // first.
    s.status.ended.clear();
    s.backend->Read(s.status);
    for (GameVoice& v : s.voices) v.audible = false;
    // An id without a record is skipped: the voice may have been stopped here while the device's
    // last report still lists it.
    for (const auto& [id, pos] : s.status.positions)
        for (GameVoice& v : s.voices)
            if (v.id == id) v.pos = pos;
    for (uint32_t id : s.status.audible)
        for (GameVoice& v : s.voices)
            if (v.id == id) v.audible = true;
    for (uint32_t id : s.status.ended)
        s.voices.erase(std::remove_if(s.voices.begin(), s.voices.end(), [id](const GameVoice& v) { return v.id == id; }),
                       s.voices.end());
}

bool HasDevice() { return S().backend->device(); }

std::vector<VoiceInfo> ActiveVoices() {
    std::vector<VoiceInfo> out;
    for (const GameVoice& v : S().voices) {
        VoiceInfo i;
        i.id = v.id;
        i.clip = v.clip ? v.clip->name() : std::string();
        i.source = v.source;
        i.oneShot = v.oneShot;
        // These values come from what was last queued, so a pause or volume change made since the
        // last Flush does not show yet.
        i.loop = v.sent.loop;
        i.paused = v.sent.paused;
        i.audible = v.audible;
        i.time = (float)(v.pos / AudioClip::kOutputRate);
        i.gain = v.sent.gain;
        i.pitch = v.sent.pitch;
        out.push_back(std::move(i));
    }
    return out;
}

uint32_t StartVoice(AudioSource* source, std::shared_ptr<const AudioClip> clip, bool oneShot, float volumeScale) {
    if (!source || !clip || clip->frames() == 0) return 0;
    State& s = S();
    GameVoice v;
    v.id = s.nextId++;
    // Zero is the return value for no voice, so the counter skips it when it wraps around.
    if (s.nextId == 0) s.nextId = 1;
    v.source = source->handle();
    v.clip = clip;
    v.oneShot = oneShot;
    v.volumeScale = volumeScale;
    // Recording the settings that the Start command carries keeps Flush from queueing an Update
    // unless something changes in the meantime.
    v.sent = ParamsFor(v, *source);
    MixCommand c;
    c.kind = MixCommand::Start;
    c.id = v.id;
    c.clip = std::move(clip);
    c.params = v.sent;
    s.pending.push_back(std::move(c));
    s.voices.push_back(std::move(v));
    return s.voices.back().id;
}

// The records go at once, so SourcePlaying answers correctly before the mixer has heard of the
// stop. A voice started and stopped between two flushes has both commands submitted together and
// is never mixed.
void StopVoices(const AudioSource* source, bool mainOnly) {
    State& s = S();
    for (size_t i = 0; i < s.voices.size();) {
        GameVoice& v = s.voices[i];
        if (v.source == source->handle() && (!mainOnly || !v.oneShot)) {
            PostStop(v.id);
            s.voices.erase(s.voices.begin() + (std::ptrdiff_t)i);
            continue;
        }
        ++i;
    }
}

// No command is queued here: Flush sees the changed setting and sends an Update. Pausing and
// resuming between two flushes therefore sends nothing.
void PauseVoices(const AudioSource* source, bool paused) {
    for (GameVoice& v : S().voices)
        if (v.source == source->handle()) v.paused = paused;
}

// Only the voice's own pause counts; a source held by the listener's pause, or muted, still counts
// as playing.
bool SourcePlaying(const AudioSource* source) {
    for (const GameVoice& v : S().voices)
        if (v.source == source->handle() && !v.paused) return true;
    return false;
}

float SourceTime(const AudioSource* source) {
    for (const GameVoice& v : S().voices)
        if (v.source == source->handle() && !v.oneShot) return (float)(v.pos / AudioClip::kOutputRate);
    return 0;
}

void SeekSource(const AudioSource* source, float seconds) {
    for (GameVoice& v : S().voices)
        if (v.source == source->handle() && !v.oneShot) {
            // The record moves too, so SourceTime gives the new place before the next Flush.
            // Seeking to 2 s in a clip of 44100 frames at 44100 Hz clamps 88200 to 44100, the very
            // end: once unpaused, a looping voice wraps to the start and another one ends.
            v.pos = std::clamp((double)seconds * AudioClip::kOutputRate, 0.0, (double)v.clip->frames());
            MixCommand c;
            c.kind = MixCommand::Seek;
            c.id = v.id;
            c.position = v.pos;
            S().pending.push_back(std::move(c));
        }
}

}  // namespace audio

bool AudioListener::pause() { return audio::S().listenerPause; }
// Nothing is sent from here; the next Flush works the new value into each voice's settings.
void AudioListener::SetPause(bool paused) { audio::S().listenerPause = paused; }
float AudioListener::volume() { return audio::S().listenerVolume; }
void AudioListener::SetVolume(float v) { audio::S().listenerVolume = std::clamp(v, 0.0f, 1.0f); }
void AudioListener::Reflect(Reflector<AudioListener>&) {}
LONGSHOT_COMPONENT(AudioListener)
