// What every fuzz target shares: a headless engine started once per process, a scratch folder
// (data folder, files written from the input), and a reset that puts the process back in the
// state a fresh launch of the game has, so that one input gives one outcome whatever ran before.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

/// Starts the engine headless, with its log silenced (set LONGSHOT_FUZZ_LOG=1 to see it), the data
/// folder in a scratch folder of this process and the content folder of the source tree (or
/// LONGSHOT_CONTENT_DIR). Call once from LLVMFuzzerInitialize; target names the scratch folder.
/// With restartSystems every FreshRun also ends and starts the engine's systems as a new process
/// does (a few milliseconds); a target whose code under test uses none of them may skip that.
void StartEngine(const char* target, bool restartSystems = true);

/// The scratch folder of this process (removed at exit).
const std::string& ScratchDir();
/// The data folder (inside the scratch folder).
const std::string& DataDir();
/// The game's real content folder.
const std::string& ContentDir();

/// Back to a fresh launch: game stopped, no objects, clocks at 0, no queued input, the game's
/// process-wide state reset, preferences forgotten, the data folder empty (kept as it is for the
/// next launch of the same run when keepData). Objects, invokes and sequences a previous input
/// left are gone.
void FreshRun(bool keepData = false);

/// Ends a run as the app ends: game stopped, every object destroyed. The world lets objects
/// still alive when the process exits go without destroying them, so each run ends here.
void EndRun();

/// One run: FreshRun when made, EndRun when it goes out of scope (early returns included).
class Run {
public:
    Run() { FreshRun(); }
    ~Run() { EndRun(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
};

/// Writes bytes to a file (replacing it); aborts the run when it cannot, since a target that
/// silently feeds nothing would report clean runs.
void WriteFile(const std::string& path, std::string_view bytes);

/// The input as text.
inline std::string_view Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

/// A broken promise of the code under test: prints what and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);

}  // namespace fuzz

/// Checks a promise of the code under test; a broken one is a finding.
#define FUZZ_CHECK(cond, what)                                                  \
    do {                                                                        \
        if (!(cond)) ::fuzz::Fail(std::string(#cond) + ": " + std::string(what)); \
    } while (0)
