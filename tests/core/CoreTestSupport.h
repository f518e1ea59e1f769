// Shared pieces of the core tests: the game fixture with the data folder at hand, and the
// tests' one log recorder.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "support/GameTest.h"
#include "support/LogRecorder.h"

/// A game test with its own empty data folder (dir_), a fresh session and an empty world.
class DataFolderTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        dir_ = dataDir;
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
