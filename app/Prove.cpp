/*
 * Runs the game executable again and again as child processes, one for each level and goal, and
 * judges every finished game by what it left on disk and on its output streams. Run reads the
 * level plans, turns them into a list of jobs, and then loops on one thread: it starts games up to
 * the allowed width, reaps those that ended, hands their files to Check, and prints the results in
 * list order. A failed game may go back in the queue with the next seed, so a job can pass through
 * Spawn more than once. The job list must be complete before the first game starts, because jobs
 * are later addressed by reference and by index.
 */
#include "Prove.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace prove {

namespace {

// A file that cannot be opened and an empty file both give an empty string, so callers treat the
// two alike.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives the parsed document, or nothing with the reason in why. An empty file is reported as
// unreadable, since Slurp cannot tell the two apart.
std::optional<nlohmann::json> ReadJson(const fs::path& p, std::string& why) {
    const std::string text = Slurp(p);
    if (text.empty()) {
        why = p.string() + " cannot be read";
        return std::nullopt;
    }
    // The false argument turns parse exceptions off; malformed text then comes back as a discarded
    // value, which is tested below.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        why = p.string() + " is not well-formed JSON";
        return std::nullopt;
    }
    return j;
}

// A level's proofs, read from its level file: the win and each listed failure.
struct LevelPlan {
    std::vector<int> failures;
    int levelCoins = 0, headShotCoins = 0;
};

// Fills plans in file order, so the plan of level N sits at plans[N - 1]. The position in the
// sorted list gives the level number, not the digits in the file name: a gap in the numbering
// shifts every later level. On failure plans may already hold some entries.
bool ReadPlans(const std::string& contentDir, std::vector<LevelPlan>& plans, std::string& why) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code a missing folder raises no exception here; it shows up as ec or as an
    // empty list below.
    for (const auto& e : fs::directory_iterator(fs::path(contentDir) / "levels", ec))
        if (std::regex_match(e.path().filename().string(), std::regex(R"(level\d\d\.json)"))) files.push_back(e.path());
    if (ec || files.empty()) {
        why = "no level files in " + (fs::path(contentDir) / "levels").string();
        return false;
    }
    // Directory order is unspecified. The names have exactly two digits, so sorting them as text
    // also sorts them by number.
    std::sort(files.begin(), files.end());
    auto briefings = ReadJson(fs::path(contentDir) / "menus" / "briefings.json", why);
    if (!briefings) return false;
    // If the key is absent this yields a null value, which the is_array test in the loop then
    // reports as a missing reward row.
    const nlohmann::json& rows = (*briefings)["levels"];
    for (size_t i = 0; i < files.size(); ++i) {
        auto lv = ReadJson(files[i], why);
        if (!lv) return false;
        LevelPlan plan;
        // An empty failures array is accepted and leaves the level with only its win to prove; a
        // missing one is an error.
        const auto f = lv->find("failures");
        if (f == lv->end() || !f->is_array()) {
            why = files[i].string() + ": failures is missing (see docs/levels.md)";
            return false;
        }
        for (const auto& r : *f)
            if (r.is_number_integer()) plan.failures.push_back(r.get<int>());
        // Rows are matched to level files by position. A row without NormalShot yields null here,
        // which is not an integer, so the level is refused; headShot may be absent and then counts
        // as 0 coins.
        if (!rows.is_array() || i >= rows.size() || !rows[i].value("NormalShot", nlohmann::json()).is_number_integer()) {
            why = "content/menus/briefings.json has no reward row for level " + std::to_string(i + 1);
            return false;
        }
        plan.levelCoins = rows[i].value("NormalShot", 0);
        plan.headShotCoins = rows[i].value("headShot", 0);
        plans.push_back(std::move(plan));
    }
    return true;
}

// The number of a "lose:N" goal, -1 for "win".
int LossOf(const std::string& goal) { return goal == "win" ? -1 : std::stoi(goal.substr(5)); }

// One proof and the state of its current game. It waits with pid -1, runs once Spawn has given it
// a pid, and ends with done set and result filled in. A replay resets done, killed and pid but
// raises attempt.
struct Job {
    Proof proof;
    fs::path dir;
    fs::path navCache;  // the first game's navmesh folder, read by the games after it
    int attempt = 0;    // games played for this proof so far, less one (each on the next seed)
    pid_t pid = -1;
    Clock::time_point started;
    // Set when the time limit stops the game; its exit code is then taken as -1 whatever waitpid
    // reports.
    bool killed = false;
    bool done = false;
    std::string result;  // the printed line
    bool ok = false;
};

// Starts one game in its own folder and returns at once with the child's pid, or a negative value
// when fork fails. The child's output goes to stdout.txt and stderr.txt, which Run reads after the
// game has ended.
pid_t Spawn(const Options& o, Job& job) {
    // This also makes job.dir itself, which must exist before the child opens its output files
    // there.
    fs::create_directories(job.dir / "data");
    std::vector<std::string> args = {o.exe,
                                     "--headless",
                                     "--fresh-data",
                                     "--data-dir",
                                     (job.dir / "data").string(),
                                     "--autoplay",
                                     "--level",
                                     std::to_string(job.proof.level),
                                     "--rifle",
                                     std::to_string(o.rifle),
                                     "--autoplay-goal",
                                     job.proof.goal,
                                     "--seed",
                                     std::to_string(o.seed + (uint64_t)job.attempt)};
    if (!job.navCache.empty()) {
        args.push_back("--nav-cache");
        args.push_back(job.navCache.string());
    }
    // argv only points into the strings of args, so args must not change from here until execv.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The paths are built before fork, which leaves the child only plain system calls to make.
    const std::string out = (job.dir / "stdout.txt").string(), err = (job.dir / "stderr.txt").string();
    // Empties the stdio buffers so the child does not inherit a copy of unwritten text.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fi = open("/dev/null", O_RDONLY);
        // Exit codes 126 (no output files) and 127 (execv failed) reach Check as a game without a
        // summary line, and its message shows the code. _exit skips the parent's exit handlers and
        // buffers copied by fork.
        if (fo < 0 || fe < 0 || fi < 0) _exit(126);
        dup2(fi, 0);
        dup2(fo, 1);
        dup2(fe, 2);
        execv(o.exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Pads both fields so the results line up: the goal column is seven wide, which just fits
// "lose:12".
std::string Describe(const Proof& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "level %2d %-7s", p.level, p.goal.c_str());
    return buf;
}

}  // namespace

// The result is sorted and free of duplicates: with count 12, "4-6,5,1" gives 1, 4, 5, 6. On
// failure out may hold the parts read before the bad one.
bool ParseLevelList(const std::string& text, int count, std::vector<int>& out, std::string& why) {
    out.clear();
    // An empty text means all levels, which is what arrives when --levels was not given.
    if (text.empty() || text == "all") {
        for (int i = 1; i <= count; ++i) out.push_back(i);
        return true;
    }
    std::stringstream s(text);
    std::string part;
    const std::regex one(R"(\s*(\d+)\s*)"), range(R"(\s*(\d+)\s*-\s*(\d+)\s*)");
    // An empty part between two commas matches neither pattern and is refused, while a single
    // trailing comma yields no further part and passes.
    while (std::getline(s, part, ',')) {
        std::smatch m;
        int a = 0, b = 0;
        if (std::regex_match(part, m, one)) {
            a = b = std::stoi(m[1]);
        } else if (std::regex_match(part, m, range)) {
            a = std::stoi(m[1]);
            b = std::stoi(m[2]);
        } else {
            why = "\"" + part + "\" is neither a level number nor a range such as 4-7";
            return false;
        }
        // A range that reaches past the last level is refused whole, not cut short: with count 12,
        // "10-14" fails.
        if (a < 1 || b > count || a > b) {
            why = "\"" + part + "\" is outside the levels 1 to " + std::to_string(count);
            return false;
        }
        for (int i = a; i <= b; ++i)
            if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    }
    if (out.empty()) {
        why = "the list names no level";
        return false;
    }
    std::sort(out.begin(), out.end());
    return true;
}

// Tests run from cause to consequence, and the first fault found is returned: sanitizer reports,
// the summary line, level and outcome, exit code, save file, analytics. Both times stay 0 when no
// summary line could be read.
std::string Check(const Expected& e, const Seen& s, double& gameSeconds, double& realSeconds) {
    gameSeconds = realSeconds = 0;
    // Sanitizer and undefined-behaviour reports fail any game, whatever its outcome.
    for (const char* mark : {"runtime error:", "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer"})
        if (s.errors.find(mark) != std::string::npos) return std::string("the game reported \"") + mark + "\" (see stderr)";
    std::smatch m;
    // The capture groups are used by number below, so a change to the bot's line must keep their
    // order; group 4, the shots, is matched but not read.
    static const std::regex line(
        R"(autoplay: level (\d+) (\w+) reason (-?\d+) shots (\d+) headshots (\d+) game ([\d.]+) s real ([\d.]+) s.*)");
    if (!std::regex_search(s.line, m, line)) {
        if (s.exitCode < 0) return "the game did not end in time";
        return "the bot printed no summary line (exit code " + std::to_string(s.exitCode) + ")";
    }
    const int level = std::stoi(m[1]);
    const std::string outcome = m[2];
    const int reason = std::stoi(m[3]);
    const int headshots = std::stoi(m[5]);
    gameSeconds = std::stod(m[6]);
    realSeconds = std::stod(m[7]);
    if (level != e.level) return "the game played level " + std::to_string(level);
    // Any wantLoss below 0 asks for a win, so reason 0 is still a valid loss to ask for.
    const bool win = e.wantLoss < 0;
    if (win && outcome != "won") return "not won: the bot saw " + outcome + (reason >= 0 ? " (reason " + std::to_string(reason) + ")" : "");
    if (!win && (outcome != "lost" || reason != e.wantLoss))
        return "the failure panel did not show reason " + std::to_string(e.wantLoss) + ": the bot saw " + outcome +
               (reason >= 0 ? " (reason " + std::to_string(reason) + ")" : "");
    if (s.exitCode != 0) return "the game's exit code is " + std::to_string(s.exitCode) + ", not 0";

    // The save file: progress moves on only with a win; the outcome panel pays the coins.
    nlohmann::json save = nlohmann::json::parse(s.save, nullptr, false);
    if (s.save.empty() || save.is_discarded() || !save.is_object()) return "no readable save file in the data folder";
    // The sums assume a data folder that started empty. Winning level 4 with 2 head shots, at 100
    // coins for the level and 25 a head shot, must leave Level 5 and 150 coins; losing it with the
    // same shots must leave Level 4 and 50.
    const int wantLevel = win ? e.level + 1 : e.level;
    const int wantCoins = (win ? e.levelCoins : 0) + headshots * e.headShotCoins;
    if (save.value("Level", -1) != wantLevel)
        return "the save file's Level is " + std::to_string(save.value("Level", -1)) + ", not " + std::to_string(wantLevel);
    if (save.value("Coins", -1) != wantCoins)
        return "the save file's Coins are " + std::to_string(save.value("Coins", -1)) + ", not " + std::to_string(wantCoins) +
               " (" + (win ? std::to_string(e.levelCoins) + " for the mission + " : std::string()) +
               std::to_string(headshots) + " head shot(s) × " + std::to_string(e.headShotCoins) + ")";

    // The analytics event of the outcome.
    const std::string name = win ? "level_complete" : "level_failed";
    // The text must match to the letter, including the space after the second underscore:
    // "level_complete_ 4 complete".
    const std::string text = win ? "level_complete_ " + std::to_string(e.level) + " complete"
                                 : "level_failed_ " + std::to_string(e.level) + " failed";
    int events = 0, others = 0;
    std::istringstream lines(s.analytics);
    for (std::string l; std::getline(lines, l);) {
        nlohmann::json j = nlohmann::json::parse(l, nullptr, false);
        // Lines that do not parse and records of other types are passed over; they do not fail the
        // game.
        if (j.is_discarded() || j.value("type", "") != "event") continue;
        const std::string n = j.value("name", "");
        if (n != "level_complete" && n != "level_failed") continue;
        // An outcome event with the wrong name or text counts as another one, and a single such
        // event fails the game even when the expected event is there too.
        if (n == name && j.value("parameter", "") == text && j.value("value", "") == text)
            ++events;
        else
            ++others;
    }
    // Only a win of the last level expects no event; losing that level still expects one.
    const int wantEvents = win && e.lastLevel ? 0 : 1;
    if (events != wantEvents || others != 0)
        return "the analytics hold " + std::to_string(events) + " \"" + text + "\" event(s) and " + std::to_string(others) +
               " other outcome event(s); " + std::to_string(wantEvents) + " expected";
    return {};
}

// Returns 2 when the proofs cannot be set up, 1 when at least one fails and 0 when all hold.
int Run(const Options& o) {
    const auto wallStart = Clock::now();
    std::vector<LevelPlan> plans;
    std::string why;
    if (!ReadPlans(o.contentDir, plans, why)) {
        std::fprintf(stderr, "longshot: --prove: %s\n", why.c_str());
        return 2;
    }
    std::vector<int> levels;
    if (!ParseLevelList(o.levels, (int)plans.size(), levels, why)) {
        std::fprintf(stderr, "longshot: --levels %s: %s\n", o.levels.c_str(), why.c_str());
        return 2;
    }
    fs::path work = o.workDir;
    if (work.empty()) work = fs::temp_directory_path() / ("longshot-prove-" + std::to_string(getpid()));
    std::error_code ec;
    // Whatever the work folder held is deleted, also when the caller named it, so no earlier run's
    // files can be read as this run's results.
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (ec) {
        std::fprintf(stderr, "longshot: --prove: cannot make %s (%s)\n", work.string().c_str(), ec.message().c_str());
        return 2;
    }

    // Filled completely before the first Spawn and not resized afterwards; the loop below relies
    // on that for its references and for working out an index from an address.
    std::vector<Job> jobs;
    for (int level : levels) {
        std::vector<std::string> goals = {"win"};
        for (int r : plans[(size_t)level - 1].failures) goals.push_back("lose:" + std::to_string(r));
        for (const std::string& g : goals) {
            Job j;
            j.proof = {level, g};
            char name[48];
            // Drops the colon from the folder name: level 4 with goal "lose:3" becomes
            // level04-lose3.
            std::snprintf(name, sizeof name, "level%02d-%s", level, g == "win" ? "win" : ("lose" + g.substr(5)).c_str());
            j.dir = work / name;
            jobs.push_back(std::move(j));
        }
    }
    std::printf("prove: %zu level(s), %zu game(s), %d at a time\n", levels.size(), jobs.size(), std::max(1, o.jobs));
    std::fflush(stdout);

    // next is the first job not yet started, printed the first whose line is not yet out, and
    // running the number of live children.
    size_t next = 0, printed = 0, running = 0;
    // A game can go against the bot by chance (a passer-by's arm swinging into the bullet's path):
    // a proof that fails is played again on the next seed, up to kAttempts games in all, as a
    // player tries a level again. A sanitizer report is never played away.
    constexpr int kAttempts = 3;
    // Indices of jobs waiting for another game; they are started ahead of jobs that have not run
    // yet.
    std::deque<size_t> again;
    // The first game runs alone: it builds the town's navmesh, which every later game then reads
    // from its data folder instead of building its own.
    const int width = std::max(1, o.jobs);
    while (printed < jobs.size()) {
        // Stays true while the first job is being retried, because a retry clears done again, so
        // the width stays 1 until its final result.
        const bool firstRunning = !jobs.empty() && !jobs[0].done;
        while (running < (firstRunning ? 1u : (size_t)width) && (!again.empty() || next < jobs.size())) {
            size_t index = next;
            if (!again.empty()) {
                index = again.front();
                again.pop_front();
            } else {
                ++next;
            }
            Job& j = jobs[index];
            // The cache is handed on only if the first game passed; otherwise navCache stays empty
            // and --nav-cache is left out.
            if (&j != &jobs[0] && jobs[0].ok) j.navCache = jobs[0].dir / "data" / "navcache";
            j.started = Clock::now();
            j.pid = Spawn(o, j);
            // A game that fork could not start is final: it is not retried and does not count as
            // running.
            if (j.pid < 0) {
                j.done = true;
                j.result = "FAILED: the game could not be started";
            } else {
                ++running;
            }
        }
        int status = 0;
        // WNOHANG makes this a poll, so one thread can reap games, start new ones and watch the
        // time limit.
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            for (Job& j : jobs) {
                // Finished jobs are skipped because the system may give their pid to a later game.
                if (j.pid != pid || j.done) continue;
                --running;
                j.done = true;
                Seen s;
                // Ending by a signal or by the time limit becomes -1. A game that exited by itself
                // just before the kill is treated as killed too.
                s.exitCode = WIFEXITED(status) && !j.killed ? WEXITSTATUS(status) : -1;
                const std::string out = Slurp(j.dir / "stdout.txt");
                std::istringstream lines(out);
                // If several lines match, the last one counts.
                for (std::string l; std::getline(lines, l);)
                    if (l.rfind("autoplay: level", 0) == 0) s.line = l;
                s.errors = Slurp(j.dir / "stderr.txt");
                s.save = Slurp(j.dir / "data" / "SavedGame.json");
                s.analytics = Slurp(j.dir / "data" / "analytics.jsonl");
                Expected e;
                e.level = j.proof.level;
                e.wantLoss = LossOf(j.proof.goal);
                // Compared with all the levels on disk, not with the last level chosen by
                // --levels.
                e.lastLevel = j.proof.level == (int)plans.size();
                e.levelCoins = plans[(size_t)e.level - 1].levelCoins;
                e.headShotCoins = plans[(size_t)e.level - 1].headShotCoins;
                double game = 0, real = 0;
                const std::string fault = Check(e, s, game, real);
                const double wall = std::chrono::duration<double>(Clock::now() - j.started).count();
                char buf[160];
                if (fault.empty()) {
                    std::snprintf(buf, sizeof buf, "ok      game %6.1f s  real %5.2f s  (process %5.2f s)", game, real, wall);
                    j.ok = true;
                    j.result = buf;
                } else if (j.attempt + 1 < kAttempts && fault.find("sanitizer") == std::string::npos &&
                           fault.find("Sanitizer") == std::string::npos && fault.find("runtime error") == std::string::npos) {
                    // Played again on the next seed; the failed game's folder makes way.
                    ++j.attempt;
                    // Puts the job back to its unstarted state, so that neither the pid match nor
                    // the time limit takes it for a live game.
                    j.done = j.killed = false;
                    j.pid = -1;
                    std::error_code gone;
                    fs::remove_all(j.dir, gone);
                    // The address difference is the job's index, since the vector is contiguous.
                    again.push_back((size_t)(&j - jobs.data()));
                    continue;
                } else {
                    j.result = "FAILED  " + fault + "  [" + j.dir.string() + "]";
                }
                // With the default seed, a second game is reported as "game 2, seed 12346".
                if (j.attempt > 0) j.result += "  (game " + std::to_string(j.attempt + 1) + ", seed " +
                                               std::to_string(o.seed + (uint64_t)j.attempt) + ")";
            }
        } else if (pid == 0 || (pid < 0 && errno == EINTR)) {
            // Games that run past the limit are stopped; their check then fails.
            for (Job& j : jobs)
                if (j.pid > 0 && !j.done && !j.killed &&
                    std::chrono::duration<double>(Clock::now() - j.started).count() > o.realLimit) {
                    // The pid test above matters here, as kill with -1 would signal every process
                    // it may reach. The killed game is reaped on a later pass.
                    kill(j.pid, SIGKILL);
                    j.killed = true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else if (running == 0 && next >= jobs.size() && again.empty()) {
            // Reached when waitpid fails and there is nothing left to run or start. Closing the
            // open jobs lets the printing catch up and the outer loop end.
            for (Job& j : jobs)
                if (!j.done) {
                    j.done = true;
                    j.result = "FAILED: the game was lost track of";
                }
        }
        // Lines come out in level order, as soon as every earlier one is known.
        while (printed < jobs.size() && jobs[printed].done) {
            std::printf("prove: %s %s\n", Describe(jobs[printed].proof).c_str(), jobs[printed].result.c_str());
            std::fflush(stdout);
            ++printed;
        }
    }
    int failed = 0;
    for (const Job& j : jobs) failed += j.ok ? 0 : 1;
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    std::printf("prove: %.1f s of wall time for all the games\n", wall);
    std::printf("prove: %zu passed, %d failed\n", jobs.size() - (size_t)failed, failed);
    // Only a temporary folder made by this run is removed, and only after full success; a folder
    // the caller named is kept.
    if (failed == 0 && o.workDir.empty()) fs::remove_all(work, ec);
    else if (failed) std::printf("prove: the failed games' output is kept under %s\n", work.string().c_str());
    return failed ? 1 : 0;
}

}  // namespace prove
