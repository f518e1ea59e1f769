// Shared pieces of the core tests: a fresh data folder per test and a log recorder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "engine/core/EngineContext.h"
#include "engine/core/World.h"
#include "platform/Application.h"
#include "platform/Debug.h"

/// Records every log line while alive.
class LogRecorder {
public:
    LogRecorder() {
        sink_ = Debug::AddSink([this](LogLevel l, std::string_view m) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.emplace_back(l, std::string(m));
        });
    }
    ~LogRecorder() { Debug::RemoveSink(sink_); }
    /// Lines of a level containing text.
    int Count(LogLevel level, const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (auto& [l, m] : lines_)
            if (l == level && m.find(text) != std::string::npos) ++n;
        return n;
    }
    /// Lines of a level.
    int Count(LogLevel level) const { return Count(level, ""); }
    /// Every line exactly as logged.
    std::vector<std::pair<LogLevel, std::string>> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    /// Every line, one per row, for failure messages.
    std::string Dump() const {
        std::string out;
        for (auto& [l, m] : lines()) out += (l == LogLevel::Error ? "E " : l == LogLevel::Warning ? "W " : "I ") + m + "\n";
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    int sink_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> lines_;
};

/// A test with its own empty data folder, a fresh SaveData::Instance and an empty world.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("longshot-core-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir_);
        EngineContext::Configure(dir_.string(), EngineContext::DefaultContentDir());
        SaveData::Instance = SaveData();
        Debug::SetStderr(false);
    }
    void TearDown() override {
        World::Get().DestroyAll();
        Debug::SetStderr(true);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string DataFile(const std::string& name) const { return (dir_ / name).string(); }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::filesystem::path dir_;
};
