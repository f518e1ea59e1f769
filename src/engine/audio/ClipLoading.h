// Making clips: conversion to the mixer's format, WAV decoding and the built-in generated sounds.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Audio.h"

namespace audio {
/// Converts interleaved samples of any channel count and rate to stereo at AudioClip::kOutputRate
/// (mono is doubled, extra channels beyond two are dropped, the rate is converted linearly).
std::vector<float> ConvertToOutput(const std::vector<float>& samples, int channels, int frequency);
/// Decodes a WAV file at an absolute path; null with error set when it cannot.
std::shared_ptr<AudioClip> LoadWavFile(const std::string& absolutePath, const std::string& name, std::string& error);
/// Decodes WAV bytes held in memory; null with error set when they are not a WAV SDL can read.
std::shared_ptr<AudioClip> DecodeWav(const void* data, size_t size, const std::string& name, std::string& error);
/// Generates a built-in sound by its name without the "synth:" prefix ("shot"); null when unknown.
/// With a cache folder set, a sound made once is read back from there on later runs (a copy of
/// another recipe, or a damaged one, is made anew).
std::shared_ptr<AudioClip> Synthesize(std::string_view name);
/// Folder that keeps generated sounds ("" keeps none: every sound is generated when asked for).
void SetSynthCacheFolder(std::string folder);
/// Where a built-in sound's cached copy lives ("" without a cache folder).
std::string SynthCachePath(std::string_view name);
/// Names of the built-in sounds without the prefix.
const std::vector<std::string>& SynthNames();
}  // namespace audio
