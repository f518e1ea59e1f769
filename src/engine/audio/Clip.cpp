// Audio clips: conversion to the mixer's format, WAV files through SDL, and the "audio" asset kind.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/core/SdlLibrary.h"
#include "engine/Assets.h"
#include "engine/audio/ClipLoading.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Files.h"

namespace audio {

// Turns sound data into clips of interleaved stereo floats at the mixer's rate. The "audio" loader
// either asks for a generated sound or resolves a content path, reads the file and has SDL decode
// it; AudioClip::Create then runs the samples through ConvertToOutput, which settles channels and
// rate. A failure comes back as a null clip with the reason in an error string, which
// AudioClip::Load logs.
std::vector<float> ConvertToOutput(const std::vector<float>& samples, int channels, int frequency) {
    std::vector<float> out;
    if (channels <= 0 || frequency <= 0) return out;
    // A trailing partial frame is dropped: 7 samples in stereo make 3 frames.
    const size_t inFrames = samples.size() / (size_t)channels;
    if (inFrames == 0) return out;
    auto left = [&](size_t f) { return samples[f * channels]; };
    auto right = [&](size_t f) { return samples[f * channels + (channels >= 2 ? 1 : 0)]; };
    if (frequency == AudioClip::kOutputRate) {
        out.resize(inFrames * 2);
        for (size_t f = 0; f < inFrames; ++f) {
            out[f * 2] = left(f);
            out[f * 2 + 1] = right(f);
        }
        return out;
    }
    // The ratio is input frames per output frame. From 22050 to 44100 Hz it is 0.5, so 100 frames
    // become 200, and output frame 3 reads position 1.5, halfway between input frames 1 and 2.
    const double ratio = (double)frequency / AudioClip::kOutputRate;
    // At least one frame is kept, because a very short clip at a high rate could round to none.
    const size_t outFrames = std::max<size_t>(1, (size_t)std::llround((double)inFrames / ratio));
    out.resize(outFrames * 2);
    for (size_t j = 0; j < outFrames; ++j) {
        double src = (double)j * ratio;
        size_t i0 = std::min((size_t)src, inFrames - 1);
        // The last output frames can fall past the final input frame; the clamp makes them hold
        // its value instead of reading beyond the samples.
        size_t i1 = std::min(i0 + 1, inFrames - 1);
        float t = (float)(src - (double)i0);
        out[j * 2] = left(i0) + (left(i1) - left(i0)) * t;
        out[j * 2 + 1] = right(i0) + (right(i1) - right(i0)) * t;
    }
    return out;
}

std::shared_ptr<AudioClip> DecodeWav(const void* data, size_t size, const std::string& name, std::string& error) {
    std::string why;
    if (!sdl::Open(why)) {
        error = name + ": " + why;
        return nullptr;
    }
    SDL_RWops* rw = sdl::Get().RWFromConstMem(data, (int)size);
    if (!rw) {
        error = name + ": " + sdl::Get().GetError();
        return nullptr;
    }
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    // The argument 1 makes SDL close rw whether or not loading succeeds, so no path here closes
    // it.
    if (!sdl::Get().LoadWAV_RW(rw, 1, &spec, &buf, &len)) {
        error = name + ": not a WAV file SDL can read (" + std::string(sdl::Get().GetError()) + ")";
        return nullptr;
    }
    // SDL converts any sample format to float; channel layout and rate are ours to convert.
    SDL_AudioCVT cvt;
    // Source and target have the same channels and rate, which limits SDL's work to the sample
    // format.
    if (sdl::Get().BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, spec.channels, spec.freq) < 0) {
        error = name + ": unsupported sample format (" + std::string(sdl::Get().GetError()) + ")";
        sdl::Get().FreeWAV(buf);
        return nullptr;
    }
    // ConvertAudio works in place and may grow the data, as when 16-bit samples become floats, so
    // the buffer is sized by len_mult up front.
    std::vector<Uint8> work((size_t)len * (size_t)std::max(1, cvt.len_mult));
    std::memcpy(work.data(), buf, len);
    sdl::Get().FreeWAV(buf);
    cvt.buf = work.data();
    cvt.len = (int)len;
    if (cvt.needed && sdl::Get().ConvertAudio(&cvt) < 0) {
        error = name + ": conversion failed (" + std::string(sdl::Get().GetError()) + ")";
        return nullptr;
    }
    // len_cvt is only meaningful after a conversion; data that was already float keeps its loaded
    // length. 1000 bytes of 16-bit sound become 2000 bytes, or 500 floats.
    size_t bytes = cvt.needed ? (size_t)cvt.len_cvt : (size_t)len;
    std::vector<float> samples(bytes / sizeof(float));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
    auto clip = AudioClip::Create(name, samples, spec.channels, spec.freq);
    if (!clip) error = name + ": the file holds no sound";
    return clip;
}

// Reads the whole file, up to the content size limit, and decodes it from memory. Errors carry the
// given name, not the absolute path.
std::shared_ptr<AudioClip> LoadWavFile(const std::string& absolutePath, const std::string& name, std::string& error) {
    FileText file = Files::ReadRegular(absolutePath, kMaxContentFileBytes);
    if (!file.ok()) {
        error = name + ": cannot open the file (" + file.reason + ")";
        return nullptr;
    }
    if (file.text.empty()) {
        error = name + ": the file is empty";
        return nullptr;
    }
    return DecodeWav(file.text.data(), file.text.size(), name, error);
}

}  // namespace audio

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, const std::vector<float>& samples, int channels,
                                             int frequency) {
    // Fewer samples than channels means there is not even one whole frame.
    if (channels <= 0 || frequency <= 0 || samples.size() < (size_t)channels) return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::move(name);
    clip->samples_ = audio::ConvertToOutput(samples, channels, frequency);
    if (clip->samples_.empty()) return nullptr;
    return clip;
}

// Stores the samples without converting them, so the caller must already have them in stereo at
// the output rate. Only whole frames can be checked here; a wrong rate would simply play at the
// wrong speed.
std::shared_ptr<AudioClip> AudioClip::FromOutputSamples(std::string name, std::vector<float> samples) {
    if (samples.empty() || samples.size() % kOutputChannels != 0) return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::move(name);
    clip->samples_ = std::move(samples);
    return clip;
}

std::vector<std::string> AudioClip::BuiltinNames() {
    std::vector<std::string> out;
    for (const std::string& n : audio::SynthNames()) out.push_back("synth:" + n);
    return out;
}

std::shared_ptr<const AudioClip> AudioClip::Load(std::string_view value) {
    std::string error;
    auto asset = LoadAsset("audio", nlohmann::json(std::string(value)), error);
    if (!asset) {
        Debug::LogError("Audio clip not loaded: " + error);
        return nullptr;
    }
    // The asset arrives as an untyped pointer. This cast holds because the loader registered for
    // "audio" returns nothing but AudioClip objects or null.
    return std::static_pointer_cast<const AudioClip>(asset);
}

// The initializer registers the loader during static initialization; the variable exists only to
// make that call happen.
static const bool kAudioLoader =
    RegisterAssetLoader("audio", [](const nlohmann::json& v, std::string& error) -> std::shared_ptr<void> {
        if (!v.is_string()) {
            error = "an audio clip is a WAV path under content/ (sounds/shot.wav) or \"synth:<name>\"";
            return nullptr;
        }
        const std::string value = v.get<std::string>();
        // Searching backwards from index 0 can match only at the start, so this tests for the
        // prefix. "synth:shot" then loses its 6 characters of prefix and is looked up as "shot".
        if (value.rfind("synth:", 0) == 0) {
            auto clip = audio::Synthesize(std::string_view(value).substr(6));
            if (!clip) {
                std::string known;
                for (const auto& n : audio::SynthNames()) known += (known.empty() ? "" : ", ") + n;
                error = "unknown built-in sound \"" + value + "\" (known: " + known + ")";
                return nullptr;
            }
            return clip;
        }
        auto path = Resources::ResolvePath(value);
        if (!path) {
            error = "audio path outside content/: " + value;
            return nullptr;
        }
        return audio::LoadWavFile(*path, value, error);
    });
