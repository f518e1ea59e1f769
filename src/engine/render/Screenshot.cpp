// PNG writing and the scenario's "screenshot" step.
#include <filesystem>

#include "engine/Scenario.h"
#include "engine/render/Window.h"
#include "platform/Debug.h"
#include "platform/Time.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

// Returns false and fills error when the image is malformed or the write fails; on success error
// is left untouched.
bool WritePng(const std::string& path, const ImageData& image, std::string& error) {
    // The sign tests come first, so the cast to size_t never sees a negative width. The cast also
    // makes the whole product size_t; a 2 x 2 image must hold exactly 16 bytes.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != (size_t)image.width * image.height * 4) {
        error = "empty image";
        return false;
    }
    std::error_code ec;
    std::filesystem::path p(path);
    // The error_code overload reports failure without throwing; if the folder is still missing,
    // the write below fails and gives the message.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

namespace {

// Scenario files name a picture, not a place on disk: the file lands in the screenshot folder
// (LONGSHOT_SCREENSHOT_DIR, else <data folder>/screenshots) and may not climb out of it.
bool ScenarioShotPath(const std::string& file, std::string& out, std::string& error) {
    std::filesystem::path rel(file);
    if (file.empty() || rel.is_absolute()) {
        error = "screenshot \"file\" must be a relative file name";
        return false;
    }
    // Compares whole path components, so "a/../b" is refused while "a..b" passes.
    for (const auto& part : rel)
        if (part == "..") {
            error = "screenshot \"file\" may not contain \"..\"";
            return false;
        }
    // Appends instead of replacing: "shot" becomes "shot.png" and "shot.jpg" becomes
    // "shot.jpg.png".
    if (rel.extension() != ".png") rel += ".png";
    const char* env = std::getenv("LONGSHOT_SCREENSHOT_DIR");
    // A variable that is set but empty counts as unset.
    std::filesystem::path dir = env && *env ? std::filesystem::path(env)
                                            : std::filesystem::path(Application::persistentDataPath()) / "screenshots";
    out = (dir / rel).string();
    return true;
}

// Registered during static initialisation. The step spans several calls: the first requests the
// picture, later ones poll until it is written or no request is left.
const bool registered = RegisterScenarioStep("screenshot", [](const nlohmann::json& step, ScenarioContext& ctx) {
    if (!step.contains("file") || !step["file"].is_string()) return StepResult::Fail("screenshot needs a \"file\" text");
    std::string path, error;
    if (!ScenarioShotPath(step["file"].get<std::string>(), path, error)) return StepResult::Fail(error);
    if (Application::isHeadless()) {
        // Headless scenarios still run to the end; there is simply no picture.
        Debug::LogWarning("screenshot " + path + " skipped: headless runs have no GL");
        return StepResult::Ok();
    }
    if (!RenderAvailable()) return StepResult::Fail("screenshot " + path + ": " + RenderUnavailableReason());
    if (ctx.callCount == 0) {
        // The count is taken before the request, so a rise above it can only come from a later
        // write.
        ctx.scratch["written"] = ScreenshotsWritten();
        RequestScreenshot(path, Time::timeAsDouble());
        return StepResult::Again();
    }
    // Success is tested before the pending count, because a finished picture also leaves nothing
    // pending.
    if (ScreenshotsWritten() > ctx.scratch["written"].get<size_t>()) return StepResult::Ok();
    if (PendingScreenshots() == 0) return StepResult::Fail("screenshot " + path + " was not written (see the log)");
    return StepResult::Again();
});

}  // namespace
