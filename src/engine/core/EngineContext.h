// Process-wide engine settings shared by the services (engine side).
#pragma once
#include <string>
#include <vector>

/// Data folder, content folder, screen and application state.
struct EngineContext {
    std::string dataDir;
    std::string contentDir;
    int targetFrameRate = -1;
    std::vector<std::string> openedUrls;
    bool quitting = false;
    int exitCode = 0;
    std::string identifier = "com.zarn.longshot";
    int screenWidth = 1280;
    int screenHeight = 720;
    int sleepTimeout = -2;
    float dpi = 160.0f;

    /// The one context.
    static EngineContext& Get();
    /// Sets the folders (creating the data folder) and forgets cached prefs.
    static void Configure(const std::string& dataDir, const std::string& contentDir);
    /// --data-dir default: LONGSHOT_DATA_DIR, else the XDG data home; empty when neither
    /// XDG_DATA_HOME nor HOME says where that is.
    static std::string DefaultDataDir();
    /// The content folder: LONGSHOT_CONTENT_DIR, ./content, next to the executable, or the source tree.
    static std::string DefaultContentDir();
};
