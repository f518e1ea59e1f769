// Built-in sounds generated in code, so scenes have a voice without shipping recordings.
// Every generator is deterministic: the same name gives the same samples on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>

#include "engine/audio/ClipLoading.h"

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

std::vector<float> Click() {
    auto m = Buffer(0.05f);
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        m[i] = std::sin(kTau * 1800.0f * t) * std::exp(-t * 120.0f);
    }
    Normalize(m, 0.6f);
    return m;
}

// Mechanical sounds: metallic ticks at their moments.
struct TickAt {
    float at, freq, amp;
};
std::vector<float> Ticks(float seconds, std::initializer_list<TickAt> ticks, float peak) {
    auto m = Buffer(seconds);
    for (const TickAt& t : ticks) Tick(m, t.at, t.freq, t.amp);
    Normalize(m, peak);
    return m;
}

std::vector<float> Bolt() {
    return Ticks(0.4f, {{0.0f, 3200.0f, 1.0f}, {0.22f, 2600.0f, 0.9f}}, 0.7f);
}

std::vector<float> Reload() {
    return Ticks(0.7f, {{0.0f, 900.0f, 1.0f}, {0.38f, 1300.0f, 1.0f}}, 0.7f);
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

std::vector<float> Whoosh() {
    auto m = Hiss(1.5f, 99, 0.08f, 0.3f, [](float t) { return std::sin(Mathf::PI * t / 1.5f); });
    Normalize(m, 0.5f);
    return m;
}

std::vector<float> Impact() {
    auto m = Buffer(0.35f);
    Noise n{3};
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        m[i] = std::sin(kTau * (70.0f + 60.0f * std::exp(-t * 30.0f)) * t) * std::exp(-t * 12.0f) +
               n() * std::exp(-t * 40.0f) * 0.5f;
    }
    Normalize(m, 0.8f);
    return m;
}

// The scope coming up: a short cloth-and-metal slide that ends in a soft click.
std::vector<float> Scope() {
    auto m = Hiss(0.22f, 41, 0.35f, 0.08f,
                  [](float t) { return std::sin(Mathf::PI * std::min(1.0f, t / 0.16f)) * 0.5f; });
    Tick(m, 0.15f, 2200.0f, 0.7f);
    Normalize(m, 0.45f);
    return m;
}

// A dry fire: the trigger breaks on an empty chamber, a sharp snap and the lighter clack of the sear.
std::vector<float> Empty() {
    return Ticks(0.16f, {{0.0f, 2800.0f, 1.0f}, {0.035f, 1500.0f, 0.45f}}, 0.5f);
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
std::vector<float> Panic() {
    auto m = Buffer(1.1f);
    Noise n{57};
    Formant f1, f2, f3;
    float phase = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        float rise = Smoothstep(0.0f, 0.18f, t), fall = Smoothstep(0.6f, 1.05f, t);
        float pitch = 330.0f + 230.0f * rise - 150.0f * fall;
        pitch *= 1.0f + 0.035f * std::sin(kTau * 6.5f * t);
        phase = std::fmod(phase + pitch / kRate, 1.0f);
        float glottal = 1.0f - 2.0f * phase;  // a sawtooth: every harmonic, like a strained voice
        float src = glottal * 0.8f + n() * 0.25f;
        float open = Smoothstep(0.05f, 0.3f, t);
        float y = f1(src, 600.0f + 250.0f * open, 90.0f) * 1.0f +
                  f2(src, 1900.0f - 650.0f * open, 120.0f) * 0.7f + f3(src, 2700.0f, 180.0f) * 0.35f;
        float env = Smoothstep(0.0f, 0.04f, t) * (1.0f - Smoothstep(0.85f, 1.1f, t));
        m[i] = y * env;
    }
    Normalize(m, 0.75f);
    return m;
}

// Notes in sequence, each a decaying triangle wave.
std::vector<float> Melody(const std::vector<float>& freqs, float noteLen, float tail) {
    auto m = Buffer(noteLen * (float)freqs.size() + tail);
    for (size_t k = 0; k < freqs.size(); ++k) {
        size_t start = (size_t)(k * noteLen * kRate);
        for (size_t i = start; i < m.size(); ++i) {
            float t = (float)(i - start) / kRate;
            float ph = std::fmod(freqs[k] * t, 1.0f);
            float tri = 4.0f * std::fabs(ph - 0.5f) - 1.0f;
            m[i] += tri * std::exp(-t * 4.0f) * std::min(1.0f, t * 200.0f);
        }
    }
    Normalize(m, 0.6f);
    return m;
}

std::vector<float> Music() {
    // Am, F, C, G, two seconds each; the loop point falls between two chords' silences.
    const float chords[4][3] = {{220.0f, 261.63f, 329.63f},
                                {174.61f, 220.0f, 261.63f},
                                {196.0f, 261.63f, 329.63f},
                                {196.0f, 246.94f, 293.66f}};
    const float bass[4] = {110.0f, 87.31f, 130.81f, 98.0f};
    const float chordLen = 2.0f;
    auto m = Buffer(chordLen * 4);
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        int c = std::min(3, (int)(t / chordLen));
        float local = t - c * chordLen;
        float env = std::sin(Mathf::PI * local / chordLen);
        float pad = 0;
        for (float f : chords[c]) pad += std::sin(kTau * f * t) + 0.3f * std::sin(kTau * 2.0f * f * t);
        float beat = std::fmod(local, 0.5f);
        float pluck = std::sin(kTau * bass[c] * t) * std::exp(-beat * 6.0f);
        m[i] = pad * env * 0.15f + pluck * 0.35f * env;
    }
    Normalize(m, 0.45f);
    return m;
}

const std::map<std::string, std::function<std::vector<float>()>, std::less<>>& Generators() {
    static const std::map<std::string, std::function<std::vector<float>()>, std::less<>> g = {
        {"shot", [] { return Shot(kClassic); }},
        {"shot_suppressed", [] { return Shot(kSuppressed); }},
        {"shot_heavy", [] { return Shot(kHeavy); }},
        {"shot_light", [] { return Shot(kLight); }},
        {"shot_sharp", [] { return Shot(kSharp); }},
        {"shot_magnum", [] { return Shot(kMagnum); }},
        {"scope", Scope},
        {"empty", Empty},
        {"panic", Panic},
        {"click", Click},
        {"bolt", Bolt},
        {"reload", Reload},
        {"whoosh", Whoosh},
        {"impact", Impact},
        {"win",
         [] {
             return Melody({523.25f, 659.25f, 783.99f, 1046.5f}, 0.18f, 0.6f);
         }},
        {"lose",
         [] {
             return Melody({392.0f, 349.23f, 293.66f, 246.94f}, 0.25f, 0.7f);
         }},
        {"music", Music},
    };
    return g;
}

}  // namespace

const std::vector<std::string>& SynthNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& [n, fn] : Generators()) v.push_back(n);
        return v;
    }();
    return names;
}

std::shared_ptr<AudioClip> Synthesize(std::string_view name) {
    auto it = Generators().find(name);
    if (it == Generators().end()) return nullptr;
    return AudioClip::Create("synth:" + std::string(name), it->second(), 1, kRate);
}

}  // namespace audio
