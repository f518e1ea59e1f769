// Built-in sounds generated in code, so scenes have a voice without shipping recordings.
// Every generator is deterministic: the same name gives the same samples on every run. Every
// number a generator uses sits in its recipe, so a changed number makes the cached copy anew.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <type_traits>

#include "engine/audio/ClipLoading.h"
#include "platform/Debug.h"
#include "platform/Files.h"

namespace audio {
namespace {

constexpr int kRate = AudioClip::kOutputRate;
constexpr float kTau = 6.28318530718f;

struct Noise {
    uint32_t s;
    float operator()() {
        s = s * 1664525u + 1013904223u;
        return (float)(s >> 8) / 8388608.0f - 1.0f;
    }
};

std::vector<float> Buffer(float seconds) { return std::vector<float>((size_t)(seconds * kRate), 0.0f); }

void Normalize(std::vector<float>& m, float peak) {
    float mx = 0;
    for (float v : m) mx = std::max(mx, std::fabs(v));
    if (mx <= 0) return;
    for (float& v : m) v *= peak / mx;
}

float Smoothstep(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A short metallic tick: filtered noise with a ringing partial, added at `at` seconds.
void Tick(std::vector<float>& m, float at, float freq, float amp) {
    Noise n{0x1234u + (uint32_t)(freq)};
    size_t start = (size_t)(at * kRate);
    for (size_t i = start; i < m.size(); ++i) {
        float t = (float)(i - start) / kRate;
        if (t > 0.12f) break;
        m[i] += amp * (n() * std::exp(-t * 90.0f) * 0.6f + std::sin(kTau * freq * t) * std::exp(-t * 50.0f) * 0.5f);
    }
}

// One rifle report: a noise crack, a low-passed body whose filter closes as it decays, a falling
// thump, and for the big calibres a late echo off the houses. Each rifle has its own voice.
struct Report {
    float seconds;
    uint32_t seed;
    float crack, crackDecay;                 // the supersonic crack
    float cutoff, cutoffSweep, cutoffDecay;  // the body's low-pass, opening at the start
    float body, bodyDecay;                   // the muzzle blast
    float thumpHz, thumpSweep, thumpSweepDecay, thump, thumpDecay;  // the low end
    float echo, echoDelay;                                          // a quieter copy from the street
    float peak;
};

std::vector<float> Shot(const Report& r) {
    auto m = Buffer(r.seconds);
    Noise n{r.seed};
    float lp = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        float cutoff = r.cutoff + r.cutoffSweep * std::exp(-t * r.cutoffDecay);
        lp += cutoff * (n() - lp);
        float crack = n() * std::exp(-t * r.crackDecay);
        float body = lp * std::exp(-t * r.bodyDecay);
        float hz = r.thumpHz + r.thumpSweep * std::exp(-t * r.thumpSweepDecay);
        float thump = std::sin(kTau * hz * t) * std::exp(-t * r.thumpDecay);
        m[i] = crack * r.crack + body * r.body + thump * r.thump;
    }
    if (r.echo > 0) {
        const std::vector<float> dry = m;
        const size_t d = (size_t)(r.echoDelay * kRate);
        float e = 0;
        for (size_t i = d; i < m.size(); ++i) {
            // Softened: the street returns the low end.
            e += 0.15f * (dry[i - d] - e);
            m[i] += r.echo * e;
        }
    }
    Normalize(m, r.peak);
    return m;
}

// In Report's order: length, seed | crack, decay | cutoff, sweep, decay | body, decay |
// thump Hz, sweep, sweep decay, level, decay | echo, delay | peak.
// clang-format off
constexpr Report kClassic   {0.7f,  7,  0.8f,  70,  0.05f, 0.6f,  12, 2.0f, 7,  55, 40, 20, 0.9f, 6,    0,     0,     0.9f};
constexpr Report kSuppressed{0.45f, 11, 0.25f, 120, 0.02f, 0.25f, 25, 1.5f, 14, 90, 60, 25, 0.5f, 18,   0,     0,     0.6f};
constexpr Report kHeavy     {1.4f,  13, 0.9f,  50,  0.04f, 0.5f,  8,  2.4f, 4,  38, 30, 12, 1.2f, 3.5f, 0.35f, 0.34f, 0.95f};
constexpr Report kLight     {0.5f,  17, 1.0f,  90,  0.08f, 0.7f,  18, 1.4f, 10, 75, 50, 25, 0.6f, 10,   0,     0,     0.85f};
constexpr Report kSharp     {0.85f, 19, 1.0f,  60,  0.06f, 0.65f, 10, 1.8f, 6,  60, 45, 20, 0.8f, 7,    0.25f, 0.28f, 0.9f};
constexpr Report kMagnum    {1.2f,  23, 0.9f,  55,  0.05f, 0.55f, 9,  2.2f, 5,  45, 35, 15, 1.1f, 4.5f, 0.3f,  0.4f,  0.95f};
// clang-format on

// A plain decaying tone.
struct ToneRecipe {
    float seconds, hz, decay, peak;
};
constexpr ToneRecipe kClick{0.05f, 1800.0f, 120.0f, 0.6f};

std::vector<float> Tone(const ToneRecipe& r) {
    auto m = Buffer(r.seconds);
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        m[i] = std::sin(kTau * r.hz * t) * std::exp(-t * r.decay);
    }
    Normalize(m, r.peak);
    return m;
}

// Mechanical sounds: metallic ticks at their moments.
struct TickAt {
    float at, freq, amp;
};
struct TicksRecipe {
    float seconds, peak;
    TickAt ticks[2];
};
constexpr TicksRecipe kBolt{0.4f, 0.7f, {{0.0f, 3200.0f, 1.0f}, {0.22f, 2600.0f, 0.9f}}};
constexpr TicksRecipe kReload{0.7f, 0.7f, {{0.0f, 900.0f, 1.0f}, {0.38f, 1300.0f, 1.0f}}};
// A dry fire: the trigger breaks on an empty chamber, a sharp snap and the lighter clack of the sear.
constexpr TicksRecipe kEmpty{0.16f, 0.5f, {{0.0f, 2800.0f, 1.0f}, {0.035f, 1500.0f, 0.45f}}};

std::vector<float> Ticks(const TicksRecipe& r) {
    auto m = Buffer(r.seconds);
    for (const TickAt& t : r.ticks) Tick(m, t.at, t.freq, t.amp);
    Normalize(m, r.peak);
    return m;
}

// Noise through a low-pass (`low`) minus a slower copy of it (`slow`): a band of hiss, shaped
// over time by env(t).
template <class Env>
std::vector<float> Hiss(float seconds, uint32_t seed, float low, float slow, Env env) {
    auto m = Buffer(seconds);
    Noise n{seed};
    float lp = 0, bp = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        lp += low * (n() - lp);
        bp += slow * (lp - bp);
        m[i] = (lp - bp) * env(t);
    }
    return m;
}

// A bullet's flight: a band of hiss that swells and fades over its length.
struct WhooshRecipe {
    float seconds;
    uint32_t seed;
    float low, slow, peak;
};
constexpr WhooshRecipe kWhoosh{1.5f, 99, 0.08f, 0.3f, 0.5f};

std::vector<float> Whoosh(const WhooshRecipe& r) {
    auto m = Hiss(r.seconds, r.seed, r.low, r.slow, [&](float t) { return std::sin(Mathf::PI * t / r.seconds); });
    Normalize(m, r.peak);
    return m;
}

// A hit: a falling thump under a burst of noise.
struct ImpactRecipe {
    float seconds;
    uint32_t seed;
    float hz, sweep, sweepDecay, decay, noise, noiseDecay, peak;
};
constexpr ImpactRecipe kImpact{0.35f, 3, 70.0f, 60.0f, 30.0f, 12.0f, 0.5f, 40.0f, 0.8f};

std::vector<float> Impact(const ImpactRecipe& r) {
    auto m = Buffer(r.seconds);
    Noise n{r.seed};
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        m[i] = std::sin(kTau * (r.hz + r.sweep * std::exp(-t * r.sweepDecay)) * t) * std::exp(-t * r.decay) +
               n() * std::exp(-t * r.noiseDecay) * r.noise;
    }
    Normalize(m, r.peak);
    return m;
}

// The scope coming up: a short cloth-and-metal slide that ends in a soft click.
struct ScopeRecipe {
    float seconds;
    uint32_t seed;
    float low, slow, slide, level;
    TickAt click;
    float peak;
};
constexpr ScopeRecipe kScope{0.22f, 41, 0.35f, 0.08f, 0.16f, 0.5f, {0.15f, 2200.0f, 0.7f}, 0.45f};

std::vector<float> Scope(const ScopeRecipe& r) {
    auto m = Hiss(r.seconds, r.seed, r.low, r.slow,
                  [&](float t) { return std::sin(Mathf::PI * std::min(1.0f, t / r.slide)) * r.level; });
    Tick(m, r.click.at, r.click.freq, r.click.amp);
    Normalize(m, r.peak);
    return m;
}

// A two-pole resonator: one formant of the voice.
struct Formant {
    float y1 = 0, y2 = 0;
    float operator()(float x, float hz, float bandwidth) {
        const float r = std::exp(-Mathf::PI * bandwidth / kRate);
        const float a1 = 2 * r * std::cos(kTau * hz / kRate), a2 = -r * r;
        const float y = (1 - r) * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A frightened shout ("hey-aah!"): a buzzing voice that leaps up in pitch and trembles, through
// vowel formants that open from "eh" to "ah", with breath in it; it breaks off at the end.
struct PanicRecipe {
    float seconds;
    uint32_t seed;
    float pitch, leap, drop, riseEnd, fallStart, fallEnd;  // Hz, and when the leap and the drop happen
    float tremble, trembleHz;                              // vibrato depth (share) and rate
    float buzz, breath;                                    // sawtooth and noise in the source
    float openStart, openEnd;                              // the vowel opening from "eh" to "ah"
    float f1, f1Open, f1Width, f2, f2Open, f2Width, f2Level, f3, f3Width, f3Level;
    float attack, releaseStart, releaseEnd, peak;
};
constexpr PanicRecipe kPanic{1.1f,    57,    330.0f,  230.0f, 150.0f, 0.18f,   0.6f,  1.05f, 0.035f, 6.5f,
                             0.8f,    0.25f, 0.05f,   0.3f,   600.0f, 250.0f,  90.0f, 1900.0f, -650.0f, 120.0f,
                             0.7f,    2700.0f, 180.0f, 0.35f, 0.04f,  0.85f,   1.1f,  0.75f};

std::vector<float> Panic(const PanicRecipe& r) {
    auto m = Buffer(r.seconds);
    Noise n{r.seed};
    Formant f1, f2, f3;
    float phase = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        float rise = Smoothstep(0.0f, r.riseEnd, t), fall = Smoothstep(r.fallStart, r.fallEnd, t);
        float pitch = r.pitch + r.leap * rise - r.drop * fall;
        pitch *= 1.0f + r.tremble * std::sin(kTau * r.trembleHz * t);
        phase = std::fmod(phase + pitch / kRate, 1.0f);
        float glottal = 1.0f - 2.0f * phase;  // a sawtooth: every harmonic, like a strained voice
        float src = glottal * r.buzz + n() * r.breath;
        float open = Smoothstep(r.openStart, r.openEnd, t);
        float y = f1(src, r.f1 + r.f1Open * open, r.f1Width) * 1.0f +
                  f2(src, r.f2 + r.f2Open * open, r.f2Width) * r.f2Level + f3(src, r.f3, r.f3Width) * r.f3Level;
        float env = Smoothstep(0.0f, r.attack, t) * (1.0f - Smoothstep(r.releaseStart, r.releaseEnd, t));
        m[i] = y * env;
    }
    Normalize(m, r.peak);
    return m;
}

// Notes in sequence, each a decaying triangle wave.
struct MelodyRecipe {
    float notes[4];
    float noteLen, tail, decay, attack, peak;
};
constexpr MelodyRecipe kWin{{523.25f, 659.25f, 783.99f, 1046.5f}, 0.18f, 0.6f, 4.0f, 200.0f, 0.6f};
constexpr MelodyRecipe kLose{{392.0f, 349.23f, 293.66f, 246.94f}, 0.25f, 0.7f, 4.0f, 200.0f, 0.6f};

std::vector<float> Melody(const MelodyRecipe& r) {
    const size_t count = std::size(r.notes);
    auto m = Buffer(r.noteLen * (float)count + r.tail);
    for (size_t k = 0; k < count; ++k) {
        size_t start = (size_t)(k * r.noteLen * kRate);
        for (size_t i = start; i < m.size(); ++i) {
            float t = (float)(i - start) / kRate;
            float ph = std::fmod(r.notes[k] * t, 1.0f);
            float tri = 4.0f * std::fabs(ph - 0.5f) - 1.0f;
            m[i] += tri * std::exp(-t * r.decay) * std::min(1.0f, t * r.attack);
        }
    }
    Normalize(m, r.peak);
    return m;
}

// The menu loop: Am, F, C, G, two seconds each; the loop point falls between two chords' silences.
struct MusicRecipe {
    float chords[4][3];
    float bass[4];
    float chordLen, octave, pad, beat, pluckDecay, pluck, peak;
};
constexpr MusicRecipe kMusic{{{220.0f, 261.63f, 329.63f},
                              {174.61f, 220.0f, 261.63f},
                              {196.0f, 261.63f, 329.63f},
                              {196.0f, 246.94f, 293.66f}},
                             {110.0f, 87.31f, 130.81f, 98.0f},
                             2.0f,
                             0.3f,
                             0.15f,
                             0.5f,
                             6.0f,
                             0.35f,
                             0.45f};

std::vector<float> Music(const MusicRecipe& r) {
    auto m = Buffer(r.chordLen * 4);
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        int c = std::min(3, (int)(t / r.chordLen));
        float local = t - c * r.chordLen;
        float env = std::sin(Mathf::PI * local / r.chordLen);
        float pad = 0;
        for (float f : r.chords[c]) pad += std::sin(kTau * f * t) + r.octave * std::sin(kTau * 2.0f * f * t);
        float beat = std::fmod(local, r.beat);
        float pluck = std::sin(kTau * r.bass[c] * t) * std::exp(-beat * r.pluckDecay);
        m[i] = pad * env * r.pad + pluck * r.pluck * env;
    }
    Normalize(m, r.peak);
    return m;
}

// A generator and its recipe: the bytes of the parameters it is made from, which key its copy
// in the sound cache.
struct Generator {
    std::string recipe;
    std::function<std::vector<float>()> make;
};

template <class Recipe>
Generator Make(std::vector<float> (*fn)(const Recipe&), const Recipe& r) {
    static_assert(std::is_trivially_copyable_v<Recipe> && sizeof(Recipe) % 4 == 0, "a recipe is plain numbers");
    return {std::string(reinterpret_cast<const char*>(&r), sizeof(Recipe)), [fn, r] { return fn(r); }};
}

const std::map<std::string, Generator, std::less<>>& Generators() {
    static const std::map<std::string, Generator, std::less<>> g = {
        {"shot", Make(Shot, kClassic)},
        {"shot_suppressed", Make(Shot, kSuppressed)},
        {"shot_heavy", Make(Shot, kHeavy)},
        {"shot_light", Make(Shot, kLight)},
        {"shot_sharp", Make(Shot, kSharp)},
        {"shot_magnum", Make(Shot, kMagnum)},
        {"scope", Make(Scope, kScope)},
        {"empty", Make(Ticks, kEmpty)},
        {"panic", Make(Panic, kPanic)},
        {"click", Make(Tone, kClick)},
        {"bolt", Make(Ticks, kBolt)},
        {"reload", Make(Ticks, kReload)},
        {"whoosh", Make(Whoosh, kWhoosh)},
        {"impact", Make(Impact, kImpact)},
        {"win", Make(Melody, kWin)},
        {"lose", Make(Melody, kLose)},
        {"music", Make(Music, kMusic)},
    };
    return g;
}

// ---- the sound cache: each generated sound made once, kept in the data folder ----

// Raise when a generator's formula changes (its numbers are in its recipe already).
constexpr uint32_t kFormulaRevision = 1;
constexpr char kCacheMagic[8] = {'L', 'S', 'S', 'Y', 'N', 'T', 'H', '2'};
struct CacheHeader {
    char magic[8];
    uint64_t key;
    uint64_t count;     // samples that follow: the clip's own, stereo at the output rate
    uint64_t checksum;  // of the samples' bytes
};

std::string& CacheFolder() {
    static std::string folder;
    return folder;
}

uint64_t Fnv(uint64_t h, const void* data, size_t size) {
    auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Read at every start, so four lanes of 64-bit words rather than a byte at a time (the splash
// music is 2.8 MB); a changed bit anywhere changes it.
uint64_t Checksum(const float* samples, size_t count) {
    const size_t bytes = count * sizeof(float), words = bytes / 8;
    const auto* p = reinterpret_cast<const unsigned char*>(samples);
    uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full, c = 0x165667B19E3779F9ull,
             d = 0x27D4EB2F165667C5ull;
    auto mix = [](uint64_t h, const unsigned char* at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        h = (h ^ w) * 0x100000001B3ull;
        return h ^ (h >> 29);
    };
    size_t i = 0;
    for (; i + 4 <= words; i += 4) {
        a = mix(a, p + i * 8);
        b = mix(b, p + i * 8 + 8);
        c = mix(c, p + i * 8 + 16);
        d = mix(d, p + i * 8 + 24);
    }
    for (; i < words; ++i) a = mix(a, p + i * 8);
    uint64_t h = Fnv(1469598103934665603ull, p + words * 8, bytes - words * 8);
    for (uint64_t l : {a, b, c, d}) h = (h ^ l) * 1099511628211ull;
    return h;
}

uint64_t RecipeKey(std::string_view name, const Generator& g) {
    uint64_t h = 1469598103934665603ull;
    const uint32_t fixed[4] = {kFormulaRevision, (uint32_t)kRate, (uint32_t)AudioClip::kOutputRate,
                               (uint32_t)sizeof(float)};
    h = Fnv(h, fixed, sizeof fixed);
    h = Fnv(h, name.data(), name.size());
    return Fnv(h, g.recipe.data(), g.recipe.size());
}

std::string CachePath(std::string_view name) {
    if (CacheFolder().empty()) return {};
    return (std::filesystem::path(CacheFolder()) / (std::string(name) + ".synth")).string();
}

// The cached clip of a sound, if the file holds this recipe's whole and unchanged copy. Read
// straight into the clip's storage: no copy of a few megabytes on the way.
std::shared_ptr<AudioClip> ReadCached(const std::string& path, std::string_view name, uint64_t key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;  // never made with this folder
    auto readAll = [fd](void* to, size_t size) {
        auto* p = static_cast<char*>(to);
        while (size > 0) {
            const ssize_t n = ::read(fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= (size_t)n;
        }
        return true;
    };
    struct stat st {};
    CacheHeader h{};
    std::vector<float> samples;
    bool framed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (size_t)st.st_size >= sizeof h &&
                  (size_t)st.st_size <= kMaxDataFileBytes && readAll(&h, sizeof h) &&
                  std::memcmp(h.magic, kCacheMagic, sizeof kCacheMagic) == 0 && h.count > 0 &&
                  h.count % AudioClip::kOutputChannels == 0 &&
                  h.count == ((size_t)st.st_size - sizeof h) / sizeof(float) &&
                  (size_t)st.st_size == sizeof h + h.count * sizeof(float);
    const bool ours = framed && h.key == key;
    if (ours) {
        samples.resize(h.count);
        framed = readAll(samples.data(), h.count * sizeof(float));
    }
    ::close(fd);
    if (framed && !ours) return nullptr;  // an older recipe: made anew without fuss
    if (framed && Checksum(samples.data(), samples.size()) == h.checksum)
        return AudioClip::FromOutputSamples("synth:" + std::string(name), std::move(samples));
    Debug::LogWarning("Audio: the cached sound " + path + " is damaged; making it anew");
    return nullptr;
}

void WriteCached(const std::string& path, uint64_t key, const std::vector<float>& samples) {
    CacheHeader h{};
    std::memcpy(h.magic, kCacheMagic, sizeof kCacheMagic);
    h.key = key;
    h.count = samples.size();
    h.checksum = Checksum(samples.data(), samples.size());
    std::string bytes(sizeof h + samples.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), &h, sizeof h);
    std::memcpy(bytes.data() + sizeof h, samples.data(), samples.size() * sizeof(float));
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string error;
    if (!AtomicFile::Write(path, bytes, &error))
        Debug::LogWarning("Audio: could not keep the generated sound in " + path + ": " + error);
}

}  // namespace

const std::vector<std::string>& SynthNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& [n, g] : Generators()) v.push_back(n);
        return v;
    }();
    return names;
}

void SetSynthCacheFolder(std::string folder) { CacheFolder() = std::move(folder); }

std::string SynthCachePath(std::string_view name) { return CachePath(name); }

std::shared_ptr<AudioClip> Synthesize(std::string_view name) {
    auto it = Generators().find(name);
    if (it == Generators().end()) return nullptr;
    const std::string path = CachePath(name);
    const uint64_t key = path.empty() ? 0 : RecipeKey(name, it->second);
    if (!path.empty())
        if (auto kept = ReadCached(path, name, key)) return kept;
    auto clip = AudioClip::Create("synth:" + std::string(name), it->second.make(), 1, kRate);
    if (clip && !path.empty()) WriteCached(path, key, clip->samples());
    return clip;
}

}  // namespace audio
