// The generated rifle and crowd sounds: each has the character its use needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/ClipLoading.h"
#include "platform/Audio.h"

namespace {

// The left channel of a built-in sound.
std::vector<float> Mono(const std::string& name) {
    auto clip = audio::Synthesize(name);
    std::vector<float> out;
    if (!clip) return out;
    const auto& s = clip->samples();
    for (size_t i = 0; i < s.size(); i += AudioClip::kOutputChannels) out.push_back(s[i]);
    return out;
}

float Energy(const std::vector<float>& m) {
    double e = 0;
    for (float v : m) e += (double)v * v;
    return (float)e;
}

// The moment after which the sound stays below a twentieth of its peak, seconds.
float RingTime(const std::vector<float>& m) {
    float peak = 0;
    for (float v : m) peak = std::max(peak, std::fabs(v));
    size_t last = 0;
    for (size_t i = 0; i < m.size(); ++i)
        if (std::fabs(m[i]) > peak * 0.05f) last = i;
    return (float)last / AudioClip::kOutputRate;
}

// How a 40 ms window starting at `at` repeats: its pitch in Hz (the shortest lag that repeats
// nearly as well as the best one, so a period is not mistaken for two or three) and how alike
// the repeats are (normalised correlation, 1 for a pure tone, near 0 for noise).
struct Pitch {
    float hz = 0, clarity = 0;
};
Pitch PitchAt(const std::vector<float>& m, float at) {
    const int rate = AudioClip::kOutputRate;
    const size_t start = (size_t)(at * rate), len = (size_t)(0.04f * rate);
    std::vector<float> corr;
    const int minLag = rate / 1200, maxLag = rate / 150;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = start; i < start + len && i + lag < m.size(); ++i) {
            xy += (double)m[i] * m[i + lag];
            xx += (double)m[i] * m[i];
            yy += (double)m[i + lag] * m[i + lag];
        }
        corr.push_back(xx > 0 && yy > 0 ? (float)(xy / std::sqrt(xx * yy)) : 0.0f);
    }
    const float best = *std::max_element(corr.begin(), corr.end());
    for (size_t k = 1; k + 1 < corr.size(); ++k)
        if (corr[k] >= 0.9f * best && corr[k] >= corr[k - 1] && corr[k] >= corr[k + 1])
            return {(float)rate / (minLag + (int)k), corr[k]};
    return {};
}

TEST(SynthVoices, EachRifleHasItsOwnReportAndTheHudItsCues) {
    struct Case {
        const char* name;
        float minSeconds, maxSeconds;
    };
    const Case cases[] = {
        {"shot_suppressed", 0.3f, 0.6f}, {"shot_heavy", 1.0f, 1.6f},  {"shot_light", 0.3f, 0.7f},
        {"shot_sharp", 0.6f, 1.0f},      {"shot_magnum", 0.9f, 1.4f}, {"scope", 0.1f, 0.35f},
        {"empty", 0.05f, 0.25f},         {"panic", 0.7f, 1.5f},
    };
    std::vector<std::vector<float>> seen;
    for (const Case& c : cases) {
        auto clip = AudioClip::Load(std::string("synth:") + c.name);
        ASSERT_TRUE(clip) << c.name;
        EXPECT_GE(clip->length(), c.minSeconds) << c.name;
        EXPECT_LE(clip->length(), c.maxSeconds) << c.name;
        seen.push_back(Mono(c.name));
    }
    seen.push_back(Mono("shot"));
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_NE(seen[i], seen[j]) << "sounds " << i << " and " << j << " are one";
}

TEST(SynthVoices, QuieterSoundsCarryLessEnergyThanTheShot) {
    const float shot = Energy(Mono("shot"));
    struct Case {
        const char* name;
        float atMostShare;  // of the classic report's energy
    };
    for (const Case& c : {Case{"empty", 0.2f}, Case{"shot_suppressed", 0.6f}, Case{"scope", 0.2f}})
        EXPECT_LT(Energy(Mono(c.name)), shot * c.atMostShare) << c.name;
    EXPECT_GT(Energy(Mono("shot_heavy")), shot) << "the anti-materiel rifle is the loudest";
}

TEST(SynthVoices, BigCalibresRingLongerThanTheCarbine) {
    const float light = RingTime(Mono("shot_light"));
    for (const char* n : {"shot_heavy", "shot_magnum", "shot_sharp"})
        EXPECT_GT(RingTime(Mono(n)), light + 0.1f) << n;
}

TEST(SynthVoices, ThePanicCryIsAVoiceThatLeapsUp) {
    const auto cry = Mono("panic");
    ASSERT_FALSE(cry.empty());
    const Pitch early = PitchAt(cry, 0.03f), held = PitchAt(cry, 0.4f);
    EXPECT_GT(held.clarity, 0.6f) << "a voiced cry repeats its waveform, unlike a noise burst";
    EXPECT_GT(held.hz, 400.0f);
    EXPECT_LT(held.hz, 700.0f);
    EXPECT_GT(held.hz, early.hz * 1.3f) << "the shout jumps up in pitch";
    // Breath noise alone has no such repeat: the check tells the two apart.
    const Pitch whoosh = PitchAt(Mono("whoosh"), 0.7f);
    EXPECT_LT(whoosh.clarity, held.clarity - 0.2f);
}

}  // namespace
