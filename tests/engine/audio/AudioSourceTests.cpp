// Audio sources without a device: play state follows real frame time.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "engine/audio/AudioSystem.h"
#include "platform/Audio.h"
#include "platform/Object.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {

// Timings in these tests lean on the half-second clip made in SetUp: at pitch 1 a source that does
// not loop falls silent 0.5 s after Play.
class AudioSourceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Pause and volume belong to the listener, not to a source, so they are set here: the gain
        // checks assume volume 1, whatever an earlier test left.
        AudioListener::SetPause(false);
        AudioListener::SetVolume(1);
        // Half a second of a quiet tone.
        std::vector<float> s(AudioClip::kOutputRate / 2, 0.1f);
        halfSecond = AudioClip::Create("tone", s, 1, AudioClip::kOutputRate);
    }
    void TearDown() override {
        AudioListener::SetPause(false);
        EngineTest::TearDown();
    }
    AudioSource* MakeSource(bool playOnAwake = false) {
        GameObject* go = GameObject::Create("Speaker");
        // Added with playOnAwake off so the clip can be set first.
        AudioSource* s = go->AddComponent<AudioSource>();
        s->playOnAwake = playOnAwake;
        s->clip = halfSecond;
        return s;
    }
    // Matches voices by the owner's handle, since one source can have several at once: its main
    // clip and any number of one-shots. The result is a copy of this moment, so call it again
    // after a step.
    std::vector<audio::VoiceInfo> VoicesOf(const AudioSource* s) {
        std::vector<audio::VoiceInfo> out;
        for (auto& v : audio::ActiveVoices())
            if (v.source == s->handle()) out.push_back(v);
        return out;
    }
    std::shared_ptr<AudioClip> halfSecond;
};

TEST_F(AudioSourceTest, HeadlessHasNoDevice) { EXPECT_FALSE(audio::HasDevice()); }

TEST_F(AudioSourceTest, PlaysThenEndsAfterTheClipLength) {
    AudioSource* s = MakeSource();
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    EXPECT_TRUE(s->isPlaying()) << "at once, before the mixer has seen it";
    // Half of the clip. The check on time allows 0.02 s because time moves on in whole frames.
    StepSeconds(0.25);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.25f, 0.02f);
    // 0.25 + 0.3 = 0.55 s, just past the end at 0.5 s.
    StepSeconds(0.3);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(VoicesOf(s).empty());
}

TEST_F(AudioSourceTest, LoopKeepsPlayingAndWraps) {
    AudioSource* s = MakeSource();
    s->loop = true;
    s->Play();
    // Three whole passes of 0.5 s and 0.1 s into the fourth, which is the position expected below.
    StepSeconds(1.6);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.1f, 0.03f);
    s->loop = false;  // the change reaches the playing voice
    // With looping off, the 0.4 s left of this pass run out within the step.
    StepSeconds(0.5);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, OneShotsLayerOverTheMainClip) {
    AudioSource* s = MakeSource();
    s->volume = 0.5f;
    // Twice as long as the main clip, so there is a stretch in which only the shots are left.
    std::vector<float> longer(AudioClip::kOutputRate, 0.1f);
    auto oneSecond = AudioClip::Create("boom", longer, 1, AudioClip::kOutputRate);
    s->Play();
    s->PlayOneShot(oneSecond, 0.5f);
    s->PlayOneShot(oneSecond);
    Step();
    auto voices = VoicesOf(s);
    ASSERT_EQ(voices.size(), 3u);
    int shots = 0;
    for (auto& v : voices)
        if (v.oneShot) {
            ++shots;
            EXPECT_EQ(v.clip, "boom");
        }
    EXPECT_EQ(shots, 2);
    // Relies on the voice order: the main clip first, then the shots as they were started. The
    // first shot has 0.5 x 0.5 = 0.25; the second, with no scale given, would have 0.5.
    EXPECT_NEAR(voices[1].gain, 0.25f, 1e-6f) << "volume x volumeScale";
    StepSeconds(0.6);  // the main clip is over, the shots go on
    EXPECT_EQ(VoicesOf(s).size(), 2u);
    // A source counts as playing while any of its voices lives, one-shots included.
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f) << "time belongs to the main clip";
    // More than 1.1 s in total, so the one-second shots are over too.
    StepSeconds(0.5);
    EXPECT_FALSE(s->isPlaying());
    s->PlayOneShot(nullptr);  // an unset optional sound is skipped
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, GlobalPauseHoldsEverySourceAndResumes) {
    AudioSource* music = MakeSource();
    music->loop = true;
    AudioSource* menu = MakeSource();
    menu->ignoreListenerPause = true;
    music->Play();
    menu->Play();
    // Leaves 0.3 s of the menu clip, which the paused second below is long enough to finish.
    StepSeconds(0.2);
    float t = music->time();
    AudioListener::SetPause(true);
    EXPECT_TRUE(AudioListener::pause());
    StepSeconds(1.0);
    EXPECT_NEAR(music->time(), t, 0.02f) << "held while paused";
    // A paused voice stays in the list and is only marked, so at(0) finds it.
    EXPECT_TRUE(VoicesOf(music).at(0).paused);
    EXPECT_FALSE(menu->isPlaying()) << "a source that ignores the pause plays on and ends";
    AudioListener::SetPause(false);
    // The position goes from about 0.2 to 0.4 s, short of the wrap at 0.5 s, so t + 0.2 can be
    // compared directly.
    StepSeconds(0.2);
    EXPECT_NEAR(music->time(), t + 0.2f, 0.03f) << "resumes where it was";
}

TEST_F(AudioSourceTest, PauseAndUnPause) {
    AudioSource* s = MakeSource();
    s->Play();
    StepSeconds(0.1);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    // Twice the clip's length: if the pause did not hold the position, nothing would be left to
    // resume.
    StepSeconds(1.0);
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    // 0.1 + 0.3 = 0.4 s played, so the clip is still going; the 0.2 s after that take it past 0.5
    // s.
    StepSeconds(0.3);
    EXPECT_TRUE(s->isPlaying());
    StepSeconds(0.2);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, TimeScaleDoesNotSlowSoundButPitchDoes) {
    AudioSource* s = MakeSource();
    // A frozen game clock would keep the clip from ever ending if sound followed scaled time.
    Time::SetTimeScale(0);
    s->Play();
    StepSeconds(0.6);
    EXPECT_FALSE(s->isPlaying()) << "real time drives sound";
    Time::SetTimeScale(1);
    s->pitch = 2;
    s->Play();
    StepSeconds(0.3);
    EXPECT_FALSE(s->isPlaying()) << "double pitch halves the length";
    s->pitch = 0.5f;
    s->Play();
    StepSeconds(0.6);
    EXPECT_TRUE(s->isPlaying());
    // time() is a position in the clip, not time elapsed: 0.6 s at pitch 0.5 covers 0.3 s of it.
    EXPECT_NEAR(s->time(), 0.3f, 0.03f);
}

TEST_F(AudioSourceTest, PlayRestartsAndStopSilences) {
    AudioSource* s = MakeSource();
    s->Play();
    StepSeconds(0.3);
    s->Play();
    StepSeconds(0.1);
    // Had the second Play gone on from the old position, this would read about 0.4 s. The single
    // voice below shows that the first was replaced, not layered over.
    EXPECT_NEAR(s->time(), 0.1f, 0.03f);
    EXPECT_EQ(VoicesOf(s).size(), 1u);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    // No step lies between Stop and this check: the voices leave the list at once.
    EXPECT_TRUE(VoicesOf(s).empty());
}

TEST_F(AudioSourceTest, MuteAndListenerVolumeScaleGain) {
    AudioSource* s = MakeSource();
    s->loop = true;
    s->Play();
    s->mute = true;
    // The mute is set after Play, and the step carries it to the voice before the gain is read.
    Step();
    ASSERT_EQ(VoicesOf(s).size(), 1u);
    EXPECT_EQ(VoicesOf(s)[0].gain, 0.0f);
    EXPECT_TRUE(s->isPlaying()) << "muted sources keep playing";
    s->mute = false;
    AudioListener::SetVolume(0.5f);
    Step();
    EXPECT_NEAR(VoicesOf(s)[0].gain, 0.5f, 1e-6f);
}

TEST_F(AudioSourceTest, DestroyingOrDisablingTheSourceStopsItsVoices) {
    AudioSource* a = MakeSource();
    AudioSource* b = MakeSource();
    // Looping voices do not end by themselves, so a missing one can only be due to the disabling
    // or the destruction.
    a->loop = b->loop = true;
    a->Play();
    b->Play();
    Step();
    b->SetEnabled(false);
    EXPECT_TRUE(VoicesOf(b).empty());
    // Taken before the destruction, because the pointer must not be used afterwards to ask for it.
    ObjectHandle ah = a->handle();
    Object::Destroy(a->gameObject());
    Step();
    for (auto& v : audio::ActiveVoices()) EXPECT_FALSE(v.source == ah);
    // The source is still disabled: Play starts nothing and leaves a warning in the log.
    b->Play();
    EXPECT_FALSE(b->isPlaying());
    EXPECT_TRUE(Logged("cannot play", LogLevel::Warning));
}

TEST_F(AudioSourceTest, PlayOnAwakeFromSceneWithABuiltinClip) {
    // The scene does not mention playOnAwake, yet the source starts, so a loaded source has it on
    // by default.
    auto roots = LoadSceneText(R"({"objects": [{"name": "Music", "components": [
        {"type": "AudioSource", "fields": {"clip": "synth:music", "loop": true, "volume": 0.4, "priority": 10}}]}]})");
    ASSERT_EQ(roots.size(), 1u);
    AudioSource* s = roots[0]->GetComponent<AudioSource>();
    ASSERT_TRUE(s && s->clip);
    EXPECT_EQ(s->clip->name(), "synth:music");
    EXPECT_TRUE(s->isPlaying());
    StepSeconds(0.5);
    auto v = VoicesOf(s);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].loop);
    EXPECT_TRUE(v[0].audible);
    EXPECT_NEAR(v[0].gain, 0.4f, 1e-6f);
}

TEST_F(AudioSourceTest, UnknownBuiltinIsALoadError) {
    EXPECT_FALSE(AudioClip::Load("synth:kazoo"));
    EXPECT_TRUE(Logged("unknown built-in sound", LogLevel::Error));
    EXPECT_FALSE(AudioClip::Load("../outside.wav"));
    EXPECT_FALSE(AudioClip::Load("sounds/missing.wav"));
}

}  // namespace

namespace {

// The real device path: SDL's dummy driver runs the callback thread without sound hardware.
class AudioDeviceTest : public AudioSourceTest {
protected:
    void SetUp() override {
        AudioSourceTest::SetUp();
        // The last argument 0 keeps a driver already chosen in the environment. The variable has
        // to be set before UseDevice opens the device.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        opened = audio::UseDevice(true);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the device goes before the objects and clips it
        // may be playing.
        audio::UseDevice(false);
        AudioSourceTest::TearDown();
    }
    bool opened = false;
};

TEST_F(AudioDeviceTest, CallbackMixesAndReportsTheEnd) {
    ASSERT_TRUE(opened);
    EXPECT_TRUE(audio::HasDevice());
    std::vector<float> s(AudioClip::kOutputRate / 10, 0.2f);
    AudioSource* src = MakeSource();
    src->clip = AudioClip::Create("blip", s, 1, AudioClip::kOutputRate);
    src->Play();
    EXPECT_TRUE(src->isPlaying());
    // The audio thread runs on its own clock: give it up to a few seconds of real time.
    bool ended = false;
    // At most 300 waits of 10 ms, about 3 s. The Step in each round lets the main thread take in
    // what the mixer reports.
    for (int i = 0; i < 300 && !ended; ++i) {
        SDL_Delay(10);
        Step();
        ended = !src->isPlaying();
    }
    EXPECT_TRUE(ended) << "the device's mixer ends a 0.1 s clip";
}

}  // namespace

namespace {

TEST_F(AudioSourceTest, ScenarioCheckSeesWhatPlays) {
    AudioSource* s = MakeSource();
    s->gameObject()->SetName("FX_AudioSource");
    // CheckSound returns a text when the check fails and nothing when it holds, so EXPECT_TRUE
    // here means a complaint: no tone is playing yet.
    EXPECT_TRUE(audio::CheckSound({{"clip", "tone"}}));
    EXPECT_FALSE(audio::CheckSound({{"clip", "tone"}, {"playing", false}}));
    s->PlayOneShot(halfSecond);
    EXPECT_FALSE(audio::CheckSound({{"clip", "tone"}}));
    EXPECT_FALSE(audio::CheckSound({{"path", "FX_AudioSource"}}));
    // A clip that is not playing: the complaint lists what is heard instead.
    auto other = audio::CheckSound({{"clip", "synth:shot"}});
    ASSERT_TRUE(other);
    EXPECT_NE(other->find("playing: tone"), std::string::npos) << *other;
    // Outlasts the 0.5 s one-shot, so the check by path, which held before, now complains.
    StepSeconds(0.6);
    EXPECT_TRUE(audio::CheckSound({{"path", "FX_AudioSource"}}));
}

}  // namespace
