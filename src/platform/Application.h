// The application: data folder, frame rate, URLs, quitting; the screen; resources by path.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Process-wide application facts and actions.
class Application {
public:
    /// Writable per-user folder for the save file, prefs, logs and analytics.
    static const std::string& persistentDataPath();
    /// Read-only designer data folder (content/).
    static const std::string& contentPath();
    /// Frame-rate cap for the window loop (-1: none, vsync only).
    static int targetFrameRate();
    /// Sets the frame-rate cap.
    static void SetTargetFrameRate(int fps);
    /// Opens a web address with the desktop opener (no shell); recorded, not run, when headless.
    static void OpenURL(std::string_view url);
    /// Addresses passed to OpenURL so far (for tests and headless runs).
    static const std::vector<std::string>& openedURLs();
    /// Asks the frame loop to stop after this frame.
    static void Quit(int exitCode = 0);
    /// True once Quit has been called.
    static bool isQuitting();
    /// Writes one line to the standard output, for whoever started the game from a command
    /// line (the autoplay bot's summary); the log is not touched.
    static void PrintLine(std::string_view line);
    /// Package identifier of the app (a setting; "com.zarn.longshot" by default).
    static const std::string& identifier();
    /// Platform name: "Linux", "Android", ...
    static std::string platform();
    /// True when running without a window.
    static bool isHeadless();
    /// True when rendering offscreen (a GL context without a display).
    static bool isOffscreen();
    /// Game version text.
    static const std::string& version();
};

/// The screen: size in pixels and sleep timeout.
class Screen {
public:
    /// Width in pixels.
    static int width();
    /// Height in pixels.
    static int height();
    /// Sleep timeout value meaning "never sleep".
    static constexpr int NeverSleep = -1;
    /// Sleep timeout in seconds, or NeverSleep.
    static int sleepTimeout();
    /// Sets the sleep timeout.
    static void SetSleepTimeout(int t);
    /// Pixel density (dots per inch).
    static float dpi();
};

/// A decoded image: 8-bit RGBA, rows from the top.
struct ImageData {
    int width = 0, height = 0;        ///< size in pixels
    std::vector<unsigned char> rgba;  ///< pixels
};

/// Designer data loaded by path under content/.
class Resources {
public:
    /// Text of content/<path>, or nothing (with an error logged) when missing or outside content/.
    static std::optional<std::string> LoadText(std::string_view path);
    /// Decoded image at content/<path> (PNG, JPEG...), or null with an error logged.
    static std::shared_ptr<const ImageData> LoadImage(std::string_view path);
    /// Names of the files directly inside content/<folder>, sorted.
    static std::vector<std::string> List(std::string_view folder);
    /// Absolute path of content/<path>, or nothing when it escapes content/.
    static std::optional<std::string> ResolvePath(std::string_view path);
};
