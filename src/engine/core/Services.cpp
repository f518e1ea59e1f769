// Debug log, random engine, prefs, application, screen, resources, scene manager,
// asset loaders and the raw input queue.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "engine/Assets.h"
#include "engine/EngineSystem.h"
#include "engine/InputEvents.h"
#include "engine/core/EngineContext.h"
#include "engine/core/Json.h"
#include "engine/core/World.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Reflect.h"
#include "platform/SceneManager.h"

namespace fs = std::filesystem;

// ---- Debug ----

namespace {
struct LogState {
    // Sinks run under the lock, so a line from the analytics worker never races the main thread's;
    // recursive so that a sink which logs does not deadlock.
    std::recursive_mutex mutex;
    std::vector<std::pair<int, Debug::Sink>> sinks;
    int nextId = 1;
    bool toStderr = true;
    FILE* file = nullptr;
    std::string path;
    uint64_t size = 0;     // bytes in the file as far as this process knows
    uint64_t cap = Debug::kLogFileCap;
    bool capped = false;   // a regular file (a pipe or a terminal is not rotated)
};
LogState& LogStore() {
    static LogState* s = new LogState();  // outlives every static that logs at exit
    return *s;
}

void CloseLog(LogState& s) {
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

// Opens s.path for appending. O_NONBLOCK keeps a FIFO with no reader from hanging the start-up;
// writes block as usual once the file is open.
bool OpenLog(LogState& s, std::string& why) {
    int fd = ::open(s.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    s.file = ::fdopen(fd, "a");
    if (!s.file) {
        why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    s.capped = S_ISREG(st.st_mode);
    s.size = s.capped ? (uint64_t)st.st_size : 0;
    return true;
}

// The full file becomes path.1 and a new one is started. When that cannot be done the file is
// closed (said once on stderr): the log never grows past its cap.
void RotateLog(LogState& s) {
    CloseLog(s);
    std::string why;
    if (std::rename(s.path.c_str(), (s.path + ".1").c_str()) != 0) why = std::strerror(errno);
    else if (OpenLog(s, why)) return;
    std::fprintf(stderr, "WARNING: the log file %s is full and cannot be started anew (%s); it is no longer written\n",
                 s.path.c_str(), why.c_str());
    CloseLog(s);
}

void WriteLogFile(LogState& s, LogLevel level, std::string_view message) {
    const char* tag = level == LogLevel::Error ? "E " : (level == LogLevel::Warning ? "W " : "I ");
    // One line may not fill more than the whole file.
    const std::string_view body = message.substr(0, (size_t)std::min<uint64_t>(message.size(), s.cap > 4 ? s.cap - 3 : 0));
    if (s.capped && s.size + 2 + body.size() + 1 > s.cap) RotateLog(s);
    if (!s.file) return;
    // Written in pieces: a line of play costs no heap block.
    s.size += std::fwrite(tag, 1, 2, s.file);
    s.size += std::fwrite(body.data(), 1, body.size(), s.file);
    if (std::fputc('\n', s.file) != EOF) s.size += 1;
    std::fflush(s.file);
}
}  // namespace

void Debug::Write(LogLevel level, std::string_view message) {
    LogState& s = LogStore();
    {
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        if (s.toStderr) {
            const char* prefix = level == LogLevel::Error ? "ERROR: " : (level == LogLevel::Warning ? "WARNING: " : "");
            std::fprintf(stderr, "%s%.*s\n", prefix, (int)message.size(), message.data());
        }
        if (s.file) WriteLogFile(s, level, message);
        // A sink may add or remove sinks, itself too: the sinks of the moment are noted by id,
        // and each still there is run from a copy (a small callable copies without the heap).
        constexpr size_t kNoted = 16;
        const size_t n = s.sinks.size();
        if (n > kNoted) {
            auto sinks = s.sinks;
            for (auto& [id, sink] : sinks) sink(level, message);
        } else {
            int ids[kNoted];
            for (size_t i = 0; i < n; ++i) ids[i] = s.sinks[i].first;
            for (size_t i = 0; i < n; ++i)
                for (const auto& [id, sink] : s.sinks)
                    if (id == ids[i]) {
                        const Debug::Sink run = sink;
                        run(level, message);
                        break;
                    }
        }
    }
}
void Debug::Log(std::string_view m) { Write(LogLevel::Info, m); }
void Debug::LogWarning(std::string_view m) { Write(LogLevel::Warning, m); }
void Debug::LogError(std::string_view m) { Write(LogLevel::Error, m); }
int Debug::AddSink(Sink sink) {
    LogState& s = LogStore();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.sinks.emplace_back(s.nextId, std::move(sink));
    return s.nextId++;
}
void Debug::RemoveSink(int id) {
    LogState& s = LogStore();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    std::erase_if(s.sinks, [id](auto& p) { return p.first == id; });
}
void Debug::SetStderr(bool on) {
    LogState& s = LogStore();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.toStderr = on;
}
bool Debug::SetLogFile(const std::string& path, std::string* why, uint64_t maxBytes) {
    LogState& s = LogStore();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    CloseLog(s);
    s.path = path;
    s.cap = maxBytes;
    if (path.empty()) return true;
    std::string reason;
    if (!OpenLog(s, reason)) {
        if (why) *why = reason;
        return false;
    }
    if (s.capped && s.size >= s.cap) RotateLog(s);
    if (!s.file && why) *why = "it is full and cannot be started anew";
    return s.file != nullptr;
}

// ---- Random (xoshiro256**) ----

namespace {
uint64_t g_rng[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 0x2545F4914F6CDD1Dull};
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::InitState(uint64_t seed) {
    uint64_t z = seed;
    for (uint64_t& s : g_rng) {
        z += 0x9E3779B97F4A7C15ull;
        uint64_t x = z;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        s = x ^ (x >> 31);
    }
}
uint64_t Random::Next() {
    uint64_t* s = g_rng;
    uint64_t result = Rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}
int Random::Range(int a, int b) {
    if (b <= a) return a;
    uint64_t span = (uint64_t)((int64_t)b - (int64_t)a);
    // Lemire's multiply-shift: unbiased enough for game draws, no division.
    uint64_t r = (uint64_t)(((__uint128_t)Next() * span) >> 64);
    return (int)((int64_t)a + (int64_t)r);
}
float Random::value() { return (float)((Next() >> 40) / (double)((1ull << 24) - 1)); }
float Random::Range(float a, float b) { return a + (b - a) * value(); }
Vector3 Random::insideUnitSphere() {
    for (;;) {
        Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}
Vector2 Random::insideUnitCircle() {
    for (;;) {
        Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

// ---- Application, Screen ----

namespace {
EngineContext& Ctx() {
    static EngineContext c;
    return c;
}
}  // namespace

EngineContext& EngineContext::Get() { return Ctx(); }

void EngineContext::Configure(const std::string& dataDir, const std::string& contentDir) {
    EngineContext& c = Ctx();
    c.dataDir = dataDir;
    c.contentDir = contentDir;
    std::error_code ec;
    if (!c.dataDir.empty()) fs::create_directories(c.dataDir, ec);
    Prefs::Reload();
}

std::string EngineContext::DefaultDataDir() {
    if (const char* e = std::getenv("LONGSHOT_DATA_DIR"); e && *e) return e;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/longshot";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/longshot";
    return {};
}

std::string EngineContext::DefaultContentDir() {
    if (const char* e = std::getenv("LONGSHOT_CONTENT_DIR"); e && *e) return e;
    std::error_code ec;
    if (fs::is_directory("content/scenes", ec)) return fs::absolute("content").string();
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
            if (fs::is_directory(p / "content" / "scenes", ec)) return (p / "content").string();
    }
#ifdef LONGSHOT_SOURCE_DIR
    return std::string(LONGSHOT_SOURCE_DIR) + "/content";
#else
    return "content";
#endif
}

const std::string& Application::persistentDataPath() {
    EngineContext& c = Ctx();
    if (c.dataDir.empty()) {
        c.dataDir = EngineContext::DefaultDataDir();
        if (c.dataDir.empty()) {
            // Nothing says where the player's files belong: a private scratch folder keeps them out
            // of the working directory, and the run says that nothing will be kept.
            std::string scratch = (fs::temp_directory_path() / "longshot-data-XXXXXX").string();
            c.dataDir = ::mkdtemp(scratch.data()) ? scratch : std::string("/nonexistent/longshot-data");
            Debug::LogError("No data folder: neither HOME nor XDG_DATA_HOME is set (nor LONGSHOT_DATA_DIR); the save "
                            "file and preferences go to " + c.dataDir + " and are not kept");
        }
        std::error_code ec;
        fs::create_directories(c.dataDir, ec);
    }
    return c.dataDir;
}
const std::string& Application::contentPath() {
    EngineContext& c = Ctx();
    if (c.contentDir.empty()) c.contentDir = EngineContext::DefaultContentDir();
    return c.contentDir;
}
int Application::targetFrameRate() { return Ctx().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { Ctx().targetFrameRate = fps; }
const std::vector<std::string>& Application::openedURLs() { return Ctx().openedUrls; }
namespace {
// The address as it may stand in a log line: control characters shown as \xNN.
std::string Printable(std::string_view u) {
    std::string out;
    for (unsigned char ch : u.substr(0, 200)) {
        if (ch < 0x20 || ch == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        } else {
            out += (char)ch;
        }
    }
    return u.size() > 200 ? out + "..." : out;
}

// A scheme compares without regard to case (RFC 3986): "HTTPS://" is a web address too.
bool HasScheme(std::string_view u, std::string_view scheme) {
    if (u.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower((unsigned char)u[i]) != scheme[i]) return false;
    return true;
}
}  // namespace

void Application::OpenURL(std::string_view url) {
    std::string u(url);
    Ctx().openedUrls.push_back(u);
    // Only web addresses reach the desktop opener, and never through a shell. A space or a
    // control character has no place in an address: the opener would read it as something else.
    bool web = HasScheme(u, "https://") || HasScheme(u, "http://");
    if (!web) {
        Debug::LogWarning("OpenURL refused a non-web address: " + Printable(u));
        return;
    }
    if (std::any_of(u.begin(), u.end(), [](unsigned char ch) { return ch <= 0x20 || ch == 0x7f; })) {
        Debug::LogWarning("OpenURL refused an address with spaces or control characters: " + Printable(u));
        return;
    }
    if (isHeadless()) return;
    // Fork twice so the opener is adopted by init and never lingers as a zombie of the game.
    pid_t pid = fork();
    if (pid == 0) {
        if (fork() == 0) {
            int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            execlp("xdg-open", "xdg-open", u.c_str(), (char*)nullptr);
        }
        _exit(0);
    }
    if (pid < 0) {
        Debug::LogError("OpenURL: cannot start the desktop opener");
        return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
}
void Application::Quit(int exitCode) {
    Ctx().quitting = true;
    Ctx().exitCode = exitCode;
}
bool Application::isQuitting() { return Ctx().quitting; }
void Application::PrintLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
const std::string& Application::identifier() {
    // The package identifier is a setting of the build list file, "identifier".
    static bool read = false;
    if (!read) {
        read = true;
        auto path = Resources::ResolvePath("build.json");
        auto text = path ? ReadTextFile(*path) : std::nullopt;
        std::string err;
        auto doc = text ? ParseContentJson(*text, err) : std::nullopt;
        if (doc && doc->is_object() && (*doc)["identifier"].is_string())
            Ctx().identifier = (*doc)["identifier"].get<std::string>();
    }
    return Ctx().identifier;
}
std::string Application::platform() {
#ifdef __ANDROID__
    return "Android";
#else
    return "Linux";
#endif
}
bool Application::isHeadless() { return World::Get().config().headless; }
bool Application::isOffscreen() { return World::Get().config().offscreen; }
const std::string& Application::version() {
    static const std::string v = "0.1.0";
    return v;
}

int Screen::width() { return Ctx().screenWidth; }
int Screen::height() { return Ctx().screenHeight; }
int Screen::sleepTimeout() { return Ctx().sleepTimeout; }
void Screen::SetSleepTimeout(int t) { Ctx().sleepTimeout = t; }
float Screen::dpi() { return Ctx().dpi; }

// ---- Resources ----

std::optional<std::string> Resources::ResolvePath(std::string_view path) {
    std::string p(path);
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos || p.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path rel(p);
    for (auto& part : rel)
        if (part == "..") return std::nullopt;
    return (fs::path(Application::contentPath()) / rel).string();
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
    auto full = ResolvePath(path);
    if (!full) {
        Debug::LogError("Resources: path outside content/: " + std::string(path));
        return std::nullopt;
    }
    auto text = ReadTextFile(*full);
    if (!text) Debug::LogError("Resources: cannot read " + std::string(path));
    return text;
}

namespace {
// The bytes of the picture file at content/<path>, or nothing with the error logged.
std::optional<std::string> ReadImageFile(std::string_view path) {
    auto full = Resources::ResolvePath(path);
    if (!full) {
        Debug::LogError("Resources: path outside content/: " + std::string(path));
        return std::nullopt;
    }
    FileText file = Files::ReadRegular(*full, kMaxContentFileBytes);
    if (!file.ok()) {
        Debug::LogError("Resources: cannot read image " + std::string(path) + ": " + file.reason);
        return std::nullopt;
    }
    return std::move(file.text);
}
}  // namespace

std::shared_ptr<const ImageData> Resources::LoadImage(std::string_view path) {
    auto bytes = ReadImageFile(path);
    if (!bytes) return nullptr;
    int w = 0, h = 0, n = 0;
    // The cap keeps the size within an int.
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()),
                                              (int)bytes->size(), &w, &h, &n, 4);
    if (!px) {
        Debug::LogError("Resources: cannot decode image " + std::string(path));
        return nullptr;
    }
    auto img = std::make_shared<ImageData>();
    img->width = w;
    img->height = h;
    img->rgba.assign(px, px + (size_t)w * h * 4);
    stbi_image_free(px);
    return img;
}

std::shared_ptr<const ImageData> LoadImageSize(std::string_view path) {
    auto bytes = ReadImageFile(path);
    if (!bytes) return nullptr;
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()), (int)bytes->size(), &w, &h, &n) ||
        w <= 0 || h <= 0) {
        Debug::LogError("Resources: cannot decode image " + std::string(path));
        return nullptr;
    }
    auto img = std::make_shared<ImageData>();
    img->width = w;
    img->height = h;
    return img;
}

std::vector<std::string> Resources::List(std::string_view folder) {
    std::vector<std::string> out;
    auto full = folder.empty() ? std::optional<std::string>(Application::contentPath()) : ResolvePath(folder);
    if (!full) return out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(*full, ec))
        if (e.is_regular_file(ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// ---- Prefs ----

namespace {
struct PrefsState {
    bool loaded = false;
    nlohmann::json data = nlohmann::json::object();
    bool flushPending = false;  // changed since the last end-of-frame write
    bool unsaved = false;       // changed since the last successful write
    bool keepAsidePending = false;  // an unusable file is still under the name and must not be written over
    std::set<std::string> warned;
};
PrefsState& P() {
    static PrefsState s;
    return s;
}
std::string PrefsPath() { return Application::persistentDataPath() + "/prefs.json"; }

// An integer no SetInt can have written (beyond the int range) is a hand edit or another
// writer's: it is dropped at load, so the key reads as absent, rather than wrapped.
void DropOutOfRangeIntegers(nlohmann::json& data) {
    for (auto it = data.begin(); it != data.end();) {
        const bool tooBig = it->is_number_unsigned() ? it->get<uint64_t>() > (uint64_t)INT_MAX
                            : it->is_number_integer()
                                ? it->get<int64_t>() < INT_MIN || it->get<int64_t>() > INT_MAX
                                : false;
        if (tooBig) {
            Debug::LogWarning("Preference \"" + it.key() + "\" holds " + it->dump() +
                              ", beyond the integer range; it is ignored");
            it = data.erase(it);
        } else {
            ++it;
        }
    }
}

// An unusable store is the player's too: it moves aside (as prefs.json.bad, earlier copies
// one place back) before a new one is written. False while it is still under the name.
bool KeepUnusablePrefsAside(const std::string& why) {
    std::string kept, err;
    if (!Files::KeepAside(PrefsPath(), &kept, &err)) {
        Debug::LogError("Preferences file " + PrefsPath() + " unreadable (" + why +
                        ") and it cannot be kept aside, so it is not written over: " + err);
        return false;
    }
    Debug::LogWarning("Preferences file unreadable (" + why + "), kept as " + kept + "; starting empty");
    return true;
}

nlohmann::json& PrefsData() {
    PrefsState& s = P();
    if (!s.loaded) {
        s.loaded = true;
        s.data = nlohmann::json::object();
        AtomicFile::RemoveStaleTemporaries(PrefsPath());  // leftovers of a write that was killed
        FileText file = Files::ReadRegular(PrefsPath(), kMaxDataFileBytes);
        if (file.status != FileRead::Missing) {
            std::string why = file.reason;
            std::optional<nlohmann::json> doc;
            if (file.ok()) {
                doc = ParseJsonLimited(file.text, why);
                if (doc && !doc->is_object()) why = "not a JSON object";
            }
            if (doc && doc->is_object())
                s.data = std::move(*doc);
            else
                s.keepAsidePending = !KeepUnusablePrefsAside(why);
        }
        DropOutOfRangeIntegers(s.data);
    }
    return s.data;
}

// A number the asked type cannot hold reads as the fallback, with one warning per key.
bool FitsOrWarn(std::string_view key, const nlohmann::json& value, double low, double high, const char* type) {
    double v = value.get<double>();
    if (std::isfinite(v) && v >= low && v <= high) return true;
    PrefsState& s = P();
    if (s.warned.insert(std::string(key)).second)
        Debug::LogWarning("Preference \"" + std::string(key) + "\" holds " + value.dump() + ", beyond the " + type +
                          " range; it reads as absent");
    return false;
}

void Change(std::string_view key, nlohmann::json value) {
    auto& d = PrefsData();
    std::string k(key);
    auto it = d.find(k);
    if (it != d.end() && *it == value) return;  // the same value again is no change to write
    d[k] = std::move(value);
    P().flushPending = P().unsaved = true;
}

void MarkChanged() { P().flushPending = P().unsaved = true; }

// Writes the preferences at the end of any frame that changed them, and at shutdown if the
// last write failed or came after the last frame.
class PrefsWriter : public EngineSystem {
public:
    const char* systemName() const override { return "Prefs"; }
    void EndFrame() override {
        if (!P().flushPending) return;
        P().flushPending = false;  // a failed write is logged once and retried on the next change
        Prefs::Save();
    }
    void Shutdown() override {
        if (P().unsaved) Prefs::Save();
    }
};
PrefsWriter g_prefsWriter;
// Last in every frame, so a change made anywhere in the frame is written by it.
const bool kPrefsWriterRegistered = RegisterEngineSystem(&g_prefsWriter, SystemOrder::Render + 10);
}  // namespace

int Prefs::GetInt(std::string_view key, int fallback) {
    auto& d = PrefsData();
    auto it = d.find(std::string(key));
    if (it == d.end() || !it->is_number()) return fallback;
    if (it->is_number_float() && !FitsOrWarn(key, *it, INT_MIN, INT_MAX, "integer")) return fallback;
    return it->get<int>();
}
void Prefs::SetInt(std::string_view key, int value) { Change(key, value); }
float Prefs::GetFloat(std::string_view key, float fallback) {
    auto& d = PrefsData();
    auto it = d.find(std::string(key));
    if (it == d.end() || !it->is_number()) return fallback;
    if (!FitsOrWarn(key, *it, -FLT_MAX, FLT_MAX, "float")) return fallback;
    return it->get<float>();
}
void Prefs::SetFloat(std::string_view key, float value) { Change(key, value); }
std::string Prefs::GetString(std::string_view key, std::string_view fallback) {
    auto& d = PrefsData();
    auto it = d.find(std::string(key));
    return it != d.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}
void Prefs::SetString(std::string_view key, std::string_view value) { Change(key, std::string(value)); }
bool Prefs::HasKey(std::string_view key) { return PrefsData().contains(std::string(key)); }
void Prefs::DeleteKey(std::string_view key) {
    if (PrefsData().erase(std::string(key))) MarkChanged();
}
void Prefs::DeleteAll() {
    if (PrefsData().empty()) return;
    PrefsData() = nlohmann::json::object();
    MarkChanged();
}
bool Prefs::Save() {
    std::string err;
    PrefsState& s = P();
    const nlohmann::json& data = PrefsData();  // loading finds out whether an unusable file is in the way
    if (s.keepAsidePending) {
        std::string kept;
        if (!Files::KeepAside(PrefsPath(), &kept, &err)) {
            Debug::LogError("Cannot save preferences: the unreadable " + PrefsPath() + " cannot be kept aside: " + err);
            return false;
        }
        s.keepAsidePending = false;
        Debug::LogWarning("Preferences file unreadable, kept as " + kept);
    }
    if (!WriteFileAtomically(PrefsPath(), data.dump(2) + "\n", err)) {
        Debug::LogError("Cannot save preferences: " + err);
        return false;
    }
    P().flushPending = P().unsaved = false;
    return true;
}
void Prefs::Reload() {
    PrefsState& s = P();
    s.loaded = false;
    s.data = nlohmann::json::object();
    s.flushPending = s.unsaved = s.keepAsidePending = false;
    s.warned.clear();
}

// ---- SceneManager ----

namespace {
std::vector<std::string>& BuildList() {
    static std::vector<std::string> list;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        auto path = Resources::ResolvePath("build.json");
        auto text = path ? ReadTextFile(*path) : std::nullopt;
        if (text) {
            std::string err;
            auto doc = ParseContentJson(*text, err);
            if (doc && doc->is_object() && (*doc)["scenes"].is_array()) {
                for (auto& s : (*doc)["scenes"])
                    if (s.is_string()) list.push_back(s.get<std::string>());
            } else {
                Debug::LogError("content/build.json is not a {\"scenes\": [...]} object");
            }
        }
    }
    return list;
}
}  // namespace

void SceneManager::LoadScene(std::string_view name) { World::Get().RequestSceneLoad(std::string(name), nullptr, 0); }
void SceneManager::LoadScene(int buildIndex) {
    auto& l = BuildList();
    if (buildIndex < 0 || buildIndex >= (int)l.size()) {
        Debug::LogError("LoadScene: no scene at build index " + std::to_string(buildIndex));
        return;
    }
    LoadScene(l[buildIndex]);
}
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name) {
    auto op = std::make_shared<AsyncOperation>();
    World::Get().RequestSceneLoad(std::string(name), op, 4);
    return op;
}
Scene SceneManager::GetActiveScene() {
    const std::string& n = World::Get().activeSceneName();
    return {n, BuildIndexOf(n)};
}
const std::vector<std::string>& SceneManager::buildList() { return BuildList(); }
int SceneManager::BuildIndexOf(std::string_view name) {
    auto& l = BuildList();
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == name) return (int)i;
    return -1;
}

// ---- asset loaders ----

namespace {
std::map<std::string, AssetLoader>& Loaders() {
    static std::map<std::string, AssetLoader> m;
    return m;
}
std::map<std::string, std::shared_ptr<void>>& AssetCache() {
    static std::map<std::string, std::shared_ptr<void>> m;
    return m;
}
}  // namespace

bool RegisterAssetLoader(const std::string& kind, AssetLoader loader) {
    Loaders()[kind] = std::move(loader);
    return true;
}

std::shared_ptr<void> LoadAsset(const std::string& kind, const nlohmann::json& value, std::string& error) {
    auto it = Loaders().find(kind);
    if (it == Loaders().end()) {
        error = "no loader for assets of kind \"" + kind + "\"";
        return nullptr;
    }
    std::string key;
    if (value.is_string()) {
        key = kind + ":" + value.get<std::string>();
        auto c = AssetCache().find(key);
        if (c != AssetCache().end()) return c->second;
    }
    auto asset = it->second(value, error);
    if (asset && !key.empty()) AssetCache()[key] = asset;
    return asset;
}

void ClearAssetCache() { AssetCache().clear(); }

// ---- raw input queue ----

void PushInputEvent(const InputEvent& e) { InputEventQueue().push_back(e); }
std::vector<InputEvent>& InputEventQueue() {
    static std::vector<InputEvent> q;
    return q;
}

// A text asset is the file's text.
struct TextAsset {
    std::string text;
};
template <>
struct AssetTraits<const TextAsset> {
    static constexpr const char* kind = "text";
};
static const bool kTextLoader = RegisterAssetLoader("text", [](const nlohmann::json& v, std::string& err) {
    std::shared_ptr<void> out;
    if (!v.is_string()) {
        err = "a text asset is a path under content/";
        return out;
    }
    auto t = Resources::LoadText(v.get<std::string>());
    if (!t) {
        err = "cannot read " + v.get<std::string>();
        return out;
    }
    auto a = std::make_shared<TextAsset>();
    a->text = std::move(*t);
    return std::static_pointer_cast<void>(a);
});
