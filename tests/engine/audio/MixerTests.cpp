// Mixer arithmetic, format conversion, WAV decoding and the built-in sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/audio/ClipLoading.h"
#include "engine/audio/Mixer.h"

namespace {

// A mono clip at the output rate whose sample i is value(i).
std::shared_ptr<AudioClip> Ramp(size_t frames, float scale = 1.0f / 1000) {
    std::vector<float> s(frames);
    // The value gives away the frame it was read from: with the default scale, 0.030 means frame
    // 30.
    for (size_t i = 0; i < frames; ++i) s[i] = (float)i * scale;
    return AudioClip::Create("ramp", s, 1, AudioClip::kOutputRate);
}

// Only builds the command; nothing sounds until it is handed to Apply. Without params the voice
// gets the defaults of MixParams.
MixCommand Start(uint32_t id, std::shared_ptr<const AudioClip> clip, MixParams p = {}) {
    MixCommand c;
    c.kind = MixCommand::Start;
    c.id = id;
    c.clip = std::move(clip);
    c.params = p;
    return c;
}

// Gives the voice's position in clip frames, or -1 if the mixer no longer reports that id, as
// after a one-shot has ended.
double PositionOf(Mixer& m, uint32_t id) {
    MixStatus st;
    m.Collect(st);
    for (auto& [vid, pos] : st.positions)
        if (vid == id) return pos;
    return -1;
}

TEST(Mixer, PitchResamplesTheClip) {
    struct Case {
        float pitch;
        int outFrames;
        double expectPos;
    } cases[] = {{1.0f, 40, 40}, {2.0f, 40, 80}, {0.5f, 40, 20}, {0.0f, 40, 0}};
    for (const Case& k : cases) {
        // A new mixer for each case, so id 1 is free again and every voice starts at frame 0.
        Mixer m;
        MixParams p;
        p.pitch = k.pitch;
        m.Apply(Start(1, Ramp(1000), p));
        // Output is interleaved stereo, two floats a frame, so frame f has its left sample at
        // index 2f.
        std::vector<float> out((size_t)k.outFrames * 2);
        m.Mix(out.data(), k.outFrames);
        EXPECT_NEAR(PositionOf(m, 1), k.expectPos, 1e-9) << "pitch " << k.pitch;
        // Output frame f reads the clip at f x pitch.
        EXPECT_NEAR(out[10 * 2], 10 * k.pitch / 1000.0f, 1e-5f) << "pitch " << k.pitch;
    }
}

TEST(Mixer, InterpolatesBetweenFrames) {
    auto clip = Ramp(10, 0.1f);
    float l, r;
    Mixer::Sample(*clip, 2.25, false, l, r);
    // A quarter of the way from 0.2 to 0.3: 0.2 x 0.75 + 0.3 x 0.25 = 0.225. The mono clip gives
    // the same on both sides.
    EXPECT_NEAR(l, 0.225f, 1e-6f);
    EXPECT_NEAR(r, 0.225f, 1e-6f);
    Mixer::Sample(*clip, 9.5, true, l, r);  // between the last frame and the first of the next loop
    // Half of the last frame's 0.9 and half of the first frame's 0.0.
    EXPECT_NEAR(l, 0.45f, 1e-6f);
    Mixer::Sample(*clip, 12.0, false, l, r);
    EXPECT_EQ(l, 0.0f) << "past the end of a one-shot is silence";
}

TEST(Mixer, VoicesAddWithGainAndClip) {
    std::vector<float> loud(100, 0.8f);
    auto clip = AudioClip::Create("dc", loud, 1, AudioClip::kOutputRate);
    Mixer m;
    MixParams half;
    half.gain = 0.5f;
    m.Apply(Start(1, clip, half));
    // Room for ten stereo frames; index 4 is the left sample of frame 2.
    std::vector<float> out(20);
    m.Mix(out.data(), 10);
    EXPECT_NEAR(out[4], 0.4f, 1e-6f);
    m.Apply(Start(2, clip));
    // Voice 1 goes on from frame 10 and the buffer now holds both voices, 1.2 before clipping.
    m.Mix(out.data(), 10);
    EXPECT_FLOAT_EQ(out[4], 1.0f) << "0.4 + 0.8 is clipped to full scale";
}

TEST(Mixer, OneShotEndsAndLoopWraps) {
    Mixer m;
    MixParams looping;
    looping.loop = true;
    m.Apply(Start(1, Ramp(100)));
    m.Apply(Start(2, Ramp(100), looping));
    std::vector<float> out(300 * 2);
    // Half again the length of the 100-frame clips: voice 1 runs out and is reported as ended,
    // voice 2 wraps to 150 - 100 = 50.
    m.Mix(out.data(), 150);
    MixStatus st;
    m.Collect(st);
    ASSERT_EQ(st.ended.size(), 1u);
    EXPECT_EQ(st.ended[0], 1u);
    ASSERT_EQ(st.positions.size(), 1u);
    EXPECT_NEAR(st.positions[0].second, 50, 1e-9);
    // Advancing without output follows the same rules.
    m.Mix(nullptr, 275);
    // 50 + 275 = 325 frames, which is 25 after three wraps.
    EXPECT_NEAR(PositionOf(m, 2), 25, 1e-9);
}

TEST(Mixer, PausedVoiceHoldsItsPlace) {
    Mixer m;
    m.Apply(Start(1, Ramp(1000)));
    m.Mix(nullptr, 100);
    MixCommand pause;
    // An Update names a running voice by its id and carries a whole MixParams, so the fields not
    // set here go out at their defaults.
    pause.kind = MixCommand::Update;
    pause.id = 1;
    pause.params.paused = true;
    m.Apply(pause);
    std::vector<float> out(200 * 2);
    m.Mix(out.data(), 200);
    EXPECT_NEAR(PositionOf(m, 1), 100, 1e-9);
    // Left sample of frame 50. Had the voice moved on, it would read ramp frame 150, that is 0.15.
    EXPECT_EQ(out[100], 0.0f);
}

TEST(Mixer, PriorityDecidesWhoIsHeard) {
    std::vector<float> dc(1000, 0.25f);
    auto clip = AudioClip::Create("dc", dc, 1, AudioClip::kOutputRate);
    Mixer m;
    // Room for one voice makes the two compete. The lower priority number wins, and the minor
    // voice is started first so that starting order cannot explain the result.
    m.maxAudible = 1;
    MixParams important, minor;
    important.priority = 0;
    minor.priority = 200;
    m.Apply(Start(1, clip, minor));
    m.Apply(Start(2, clip, important));
    std::vector<float> out(20);
    m.Mix(out.data(), 10);
    // Both voices together would give 0.5.
    EXPECT_NEAR(out[0], 0.25f, 1e-6f) << "only one voice is mixed";
    MixStatus st;
    m.Collect(st);
    ASSERT_EQ(st.audible.size(), 1u);
    EXPECT_EQ(st.audible[0], 2u);
    // The culled voice keeps time.
    for (auto& [id, pos] : st.positions) EXPECT_NEAR(pos, 10, 1e-9) << "voice " << id;
}

TEST(ClipConversion, MonoAtHalfRateBecomesStereoAtOutputRate) {
    std::vector<float> mono = {0.0f, 1.0f, 0.0f, -1.0f};
    auto out = audio::ConvertToOutput(mono, 1, AudioClip::kOutputRate / 2);
    // Four frames at half the rate become eight, each with two channels.
    ASSERT_EQ(out.size(), 8u * 2);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    // Output frame 1 falls on source position 0.5, halfway between 0 and 1; frame 2, at index 4,
    // falls on source frame 1 exactly.
    EXPECT_FLOAT_EQ(out[2], 0.5f) << "linear in between";
    EXPECT_FLOAT_EQ(out[4], 1.0f);
    EXPECT_FLOAT_EQ(out[5], 1.0f) << "right copies left";
    auto stereo = audio::ConvertToOutput({0.1f, 0.9f, 0.2f, 0.8f}, 2, AudioClip::kOutputRate);
    // Already stereo at the output rate: two frames in, two frames out, and index 1 is still the
    // first right sample.
    ASSERT_EQ(stereo.size(), 4u);
    EXPECT_FLOAT_EQ(stereo[1], 0.9f);
    // Zero channels yields an empty result instead of a division by zero, and a clip without
    // samples is not created at all.
    EXPECT_TRUE(audio::ConvertToOutput(mono, 0, 44100).empty());
    EXPECT_FALSE(AudioClip::Create("bad", {}, 1, 44100));
}

// A minimal 16-bit PCM WAV file in memory.
std::vector<unsigned char> Wav16(const std::vector<int16_t>& samples, int channels, int rate) {
    std::vector<unsigned char> b;
    // Writes the low byte first by shifting, as WAV demands, so the bytes do not depend on the
    // machine's own order.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back((unsigned char)(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back((unsigned char)v);
        b.push_back((unsigned char)(v >> 8));
    };
    uint32_t data = (uint32_t)samples.size() * 2;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36, plus the samples.
    u32(36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16((uint16_t)channels);
    u32((uint32_t)rate);
    // Bytes per second, then bytes per frame, both from 2 bytes a sample: 22050 Hz mono gives
    // 44100 and 2.
    u32((uint32_t)(rate * channels * 2));
    u16((uint16_t)(channels * 2));
    u16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(data);
    for (int16_t s : samples) u16((uint16_t)s);
    return b;
}

TEST(WavDecoding, SixteenBitMonoIsConverted) {
    // 2205 samples at 22050 Hz last 0.1 s. Full scale is 32768, so 16384 reads as 0.5.
    std::vector<int16_t> s(2205);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (int16_t)(i % 2 ? 16384 : -16384);
    auto bytes = Wav16(s, 1, 22050);
    std::string error;
    auto clip = audio::DecodeWav(bytes.data(), bytes.size(), "sounds/test.wav", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->name(), "sounds/test.wav");
    EXPECT_NEAR(clip->length(), 0.1f, 1e-3f);
    EXPECT_NEAR(clip->samples()[0], -0.5f, 1e-3f);
    // Indices 0 and 1 are the left and right of the first frame, so both hold the first mono
    // sample and not its positive neighbour.
    EXPECT_NEAR(clip->samples()[1], -0.5f, 1e-3f);
}

TEST(WavDecoding, GarbageIsAnError) {
    // Starts with a genuine RIFF tag, so looking at the first four bytes is not enough to reject
    // it.
    const char junk[] = "RIFF....not a wave at all";
    std::string error;
    EXPECT_FALSE(audio::DecodeWav(junk, sizeof(junk), "sounds/junk.wav", error));
    EXPECT_NE(error.find("sounds/junk.wav"), std::string::npos);
}

TEST(Synth, EveryBuiltinSoundIsAudibleAndRepeatable) {
    ASSERT_FALSE(audio::SynthNames().empty());
    for (const std::string& n : {"shot", "click", "music"})
        EXPECT_NE(std::find(audio::SynthNames().begin(), audio::SynthNames().end(), n), audio::SynthNames().end()) << n;
    for (const std::string& n : audio::SynthNames()) {
        auto a = audio::Synthesize(n);
        ASSERT_TRUE(a) << n;
        EXPECT_GT(a->length(), 0.02f) << n;
        float peak = 0;
        for (float v : a->samples()) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.1f) << n;
        EXPECT_LE(peak, 1.0f) << n;
        // Exact equality of the floats: a generator drawing on unseeded randomness would fail
        // here.
        EXPECT_EQ(a->samples(), audio::Synthesize(n)->samples()) << n << " is deterministic";
    }
    EXPECT_FALSE(audio::Synthesize("kazoo"));
}

}  // namespace
