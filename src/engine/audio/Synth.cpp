// Built-in sounds generated in code, so scenes have a voice without shipping recordings.
// Every generator is deterministic: the same name gives the same samples on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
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

std::vector<float> Shot() {
    auto m = Buffer(0.7f);
    Noise n{7};
    float lp = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        // The low-pass closes as the report decays, leaving the rumble.
        float cutoff = 0.05f + 0.6f * std::exp(-t * 12.0f);
        lp += cutoff * (n() - lp);
        float crack = n() * std::exp(-t * 70.0f);
        float body = lp * std::exp(-t * 7.0f) * 2.0f;
        float thump = std::sin(kTau * (55.0f + 40.0f * std::exp(-t * 20.0f)) * t) * std::exp(-t * 6.0f);
        m[i] = crack * 0.8f + body + thump * 0.9f;
    }
    Normalize(m, 0.9f);
    return m;
}

std::vector<float> Click() {
    auto m = Buffer(0.05f);
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        m[i] = std::sin(kTau * 1800.0f * t) * std::exp(-t * 120.0f);
    }
    Normalize(m, 0.6f);
    return m;
}

std::vector<float> Bolt() {
    auto m = Buffer(0.4f);
    Tick(m, 0.0f, 3200.0f, 1.0f);
    Tick(m, 0.22f, 2600.0f, 0.9f);
    Normalize(m, 0.7f);
    return m;
}

std::vector<float> Reload() {
    auto m = Buffer(0.7f);
    Tick(m, 0.0f, 900.0f, 1.0f);
    Tick(m, 0.38f, 1300.0f, 1.0f);
    Normalize(m, 0.7f);
    return m;
}

std::vector<float> Whoosh() {
    auto m = Buffer(1.5f);
    Noise n{99};
    float lp = 0, bp = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        float t = (float)i / kRate;
        lp += 0.08f * (n() - lp);
        bp += 0.3f * (lp - bp);
        m[i] = (lp - bp) * std::sin(Mathf::PI * t / 1.5f);
    }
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
        {"shot", Shot},
        {"click", Click},
        {"bolt", Bolt},
        {"reload", Reload},
        {"whoosh", Whoosh},
        {"impact", Impact},
        {"win", [] { return Melody({523.25f, 659.25f, 783.99f, 1046.5f}, 0.18f, 0.6f); }},
        {"lose", [] { return Melody({392.0f, 349.23f, 293.66f, 246.94f}, 0.25f, 0.7f); }},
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
