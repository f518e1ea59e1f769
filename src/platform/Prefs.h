// The key-value preferences store, kept as a JSON file in the data folder. A change reaches
// the disk at the end of the frame it was made in, and at shutdown; Save writes at once.
#pragma once
#include <string>
#include <string_view>

/// Integers, floats and texts by key; Save writes the file atomically.
class Prefs {
public:
    /// Integer by key, or fallback when absent (0 by default). A stored number beyond the int
    /// range reads as absent, with a warning.
    static int GetInt(std::string_view key, int fallback = 0);
    /// Sets an integer.
    static void SetInt(std::string_view key, int value);
    /// Float by key, or fallback when absent (or beyond the float range, with a warning).
    static float GetFloat(std::string_view key, float fallback = 0.0f);
    /// Sets a float.
    static void SetFloat(std::string_view key, float value);
    /// Text by key, or fallback when absent (empty by default).
    static std::string GetString(std::string_view key, std::string_view fallback = "");
    /// Sets a text.
    static void SetString(std::string_view key, std::string_view value);
    /// True when the key is present.
    static bool HasKey(std::string_view key);
    /// Removes a key.
    static void DeleteKey(std::string_view key);
    /// Removes every key.
    static void DeleteAll();
    /// Writes the store to disk (temporary file, flush, rename). False on failure (logged).
    static bool Save();
    /// Forgets the in-memory store, unwritten changes included, so the next access reads the
    /// file again (tests, data-dir change).
    static void Reload();
};
