/*
 * Turns a JSON lane file into a network of lanes, junctions and crossings that refer to each other
 * by position in their lists. FromJson reads the lanes one by one, then checks their references
 * once all are known, and Finish derives turn shares, predecessors and entry lanes. Faulty parts
 * are reported and dropped or defaulted, but a bad lane, junction or crossing keeps its place so
 * that the other numbers stay right. Load puts a mutex-guarded cache in front of this, and Tiled
 * builds larger networks out of copies.
 */
#include "engine/traffic/TrafficNetwork.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "engine/core/Json.h"
#include "platform/Application.h"
#include "platform/Debug.h"

using nlohmann::json;

namespace {

constexpr int kFormat = 1;
constexpr size_t kMaxLanes = 100000;   // far above any town; a runaway file is refused
constexpr size_t kMaxPoints = 4096;    // per lane

bool Finite(float v) { return std::isfinite(v); }

// Checked as a double before it is narrowed, so a huge value is refused and never becomes an
// infinite float. On failure out keeps its old value, which lets callers preset a default.
bool ReadNumber(const json& v, float& out) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e7) return false;
    out = (float)d;
    return true;
}

// The length must match exactly. Elements are written as they are read, so a failure can leave the
// first ones changed: [3, "a"] fails with out[0] already 3.
bool ReadVec(const json& v, float* out, size_t n) {
    if (!v.is_array() || v.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (!ReadNumber(v[i], out[i])) return false;
    return true;
}

// Accepts whole numbers only; 4.0 is refused. The upper bound is a coarse one that keeps the value
// inside an int. Whether the lane, junction or crossing exists is checked in FromJson, since a
// lane may refer to one further down the file.
bool ReadIndex(const json& v, int& out) {
    if (!v.is_number_integer()) return false;
    const auto i = v.get<int64_t>();
    if (i < 0 || i > (int64_t)kMaxLanes) return false;
    out = (int)i;
    return true;
}

/// Collects the faults of one file with the file and the place named.
struct Faults {
    // Both are references to FromJson's arguments, so a Faults must not outlive that call.
    const std::string& file;
    std::vector<std::string>& out;
    void Add(const std::string& where, const std::string& what) const { out.push_back(file + ": " + where + ": " + what); }
};

std::string LaneWhere(size_t i, const std::string& name) {
    return "lane " + std::to_string(i) + (name.empty() ? std::string() : " (\"" + name + "\")");
}

// A lane with faulty points is marked unusable but not removed, because other lanes refer to it by
// number.
void ReadLanePoints(const json& l, TrafficLane& lane, const std::string& where, const Faults& f) {
    auto pts = l.find("points");
    if (pts == l.end() || !pts->is_array()) {
        f.Add(where, "\"points\" must be a list of [x, z] pairs; the lane takes no cars");
        lane.usable = false;
        return;
    }
    if (pts->size() < 2 || pts->size() > kMaxPoints) {
        f.Add(where, "\"points\" holds " + std::to_string(pts->size()) + " points (2 to " +
                         std::to_string(kMaxPoints) + " are needed); the lane takes no cars");
        lane.usable = false;
        return;
    }
    for (const json& p : *pts) {
        float xz[2];
        if (!ReadVec(p, xz, 2)) {
            f.Add(where, "a point is not a pair of numbers; the lane takes no cars");
            // Points read before the bad one are thrown away, so no half-built line remains; the
            // lane later gets length 0.
            lane.points.clear();
            lane.usable = false;
            return;
        }
        lane.points.push_back({xz[0], xz[1]});
    }
}

// Leaves weights exactly as long as next. Every later step that erases a link erases the weight at
// the same position and relies on this.
void ReadLinks(const json& l, TrafficLane& lane, const std::string& where, const Faults& f) {
    if (auto n = l.find("next"); n != l.end()) {
        if (!n->is_array()) {
            f.Add(where, "\"next\" must be a list of lane numbers; the lane leads nowhere");
        } else {
            for (const json& v : *n) {
                int k;
                if (ReadIndex(v, k)) lane.next.push_back(k);
                else f.Add(where, "\"next\" holds " + v.dump() + ", which is no lane number; the link is dropped");
            }
        }
    }
    std::vector<float> w;
    if (auto ws = l.find("weights"); ws != l.end()) {
        // Compared with the links that were kept, not with those written in the file. For "next":
        // [1, "x", 2] two links remain, so three weights no longer fit and the turns become even.
        bool ok = ws->is_array() && ws->size() == lane.next.size();
        for (size_t i = 0; ok && i < ws->size(); ++i) {
            float x;
            ok = ReadNumber((*ws)[i], x) && x >= 0;
            w.push_back(x);
        }
        if (!ok) {
            f.Add(where, "\"weights\" must hold one number of 0 or more per next lane; the turns are drawn evenly");
            w.clear();
        }
    }
    // These are raw shares of any scale, such as 1 and 3; Finish turns them into running totals.
    lane.weights = w.empty() ? std::vector<float>(lane.next.size(), 1.0f) : w;
}

// Each list is read entry by entry: a bad entry is reported and dropped while the good ones around
// it stay. A junction of -1 means the lane belongs to none.
void ReadJunctionMembers(const json& l, TrafficLane& lane, const std::string& where, const Faults& f) {
    if (auto j = l.find("junction"); j != l.end()) {
        if (!ReadIndex(*j, lane.junction)) {
            f.Add(where, "\"junction\" must be a junction number; the movement yields to nobody");
            lane.junction = -1;
        }
    }
    if (auto c = l.find("conflicts"); c != l.end()) {
        if (!c->is_array()) {
            f.Add(where, "\"conflicts\" must be a list of lane numbers");
        } else {
            for (const json& v : *c) {
                int k;
                if (ReadIndex(v, k)) lane.conflicts.push_back(k);
                else f.Add(where, "\"conflicts\" holds " + v.dump() + ", which is no lane number; it is dropped");
            }
        }
    }
    if (auto s = l.find("siblings"); s != l.end()) {
        if (!s->is_array()) {
            f.Add(where, "\"siblings\" must be a list of {lane, clear, gap}");
        } else {
            for (const json& v : *s) {
                TrafficSibling sib;
                // The order of the tests matters: v is const, and operator[] on a const JSON
                // object needs the key to be there, so contains() has to come first. "gap" is
                // optional and keeps the default of TrafficSibling when left out.
                bool ok = v.is_object() && v.contains("lane") && ReadIndex(v["lane"], sib.lane) && v.contains("clear") &&
                          ReadNumber(v["clear"], sib.clear) && sib.clear >= 0;
                if (ok && v.contains("gap")) ok = ReadNumber(v["gap"], sib.gap) && sib.gap >= 0;
                if (ok) lane.siblings.push_back(sib);
                else f.Add(where, "a sibling is not {\"lane\": n, \"clear\": m, \"gap\": g} with numbers of 0 or more; "
                                  "it is dropped");
            }
        }
    }
    if (auto c = l.find("crossings"); c != l.end()) {
        if (!c->is_array()) {
            f.Add(where, "\"crossings\" must be a list of {crossing, stop, end}");
        } else {
            for (const json& v : *c) {
                TrafficLaneCrossing x;
                // An end equal to the stop is accepted; only an end before the stop is refused.
                bool ok = v.is_object() && v.contains("crossing") && ReadIndex(v["crossing"], x.crossing) &&
                          v.contains("stop") && ReadNumber(v["stop"], x.stop) && v.contains("end") &&
                          ReadNumber(v["end"], x.end) && x.end >= x.stop;
                if (ok) lane.crossings.push_back(x);
                else f.Add(where, "a crossing is not {\"crossing\": n, \"stop\": a, \"end\": b} with b at least a; "
                                  "it is dropped");
            }
        }
    }
}

}  // namespace

// Finds the point at distance s along the lane, and runs on in a straight line beyond either end.
// With points (0,0), (10,0), (10,5) the running lengths are 0, 10, 15: s = 12 lies 2/5 into the
// second stretch and gives (10,2), s = 17 gives (10,7) and s = -2 gives (-2,0). A lane with one
// point returns it, and one with none returns a default vector.
Vector2 TrafficLane::PointAt(float s) const {
    const size_t n = points.size();
    if (n < 2) return n ? points[0] : Vector2{};
    if (s <= 0) {
        Vector2 d = (points[1] - points[0]).normalized();
        return points[0] + d * s;
    }
    if (s >= length) {
        Vector2 d = (points[n - 1] - points[n - 2]).normalized();
        return points[n - 1] + d * (s - length);
    }
    // Here s lies strictly between 0 and length, so the division cannot be by zero.
    if (n == 2) return points[0] + (points[1] - points[0]) * (s / length);  // a street: no search
    // First point past s.
    const size_t hi = (size_t)(std::upper_bound(cum.begin(), cum.end(), s) - cum.begin());
    // The clamp keeps i + 1 a valid index even if the search runs off the end. For s = 12 in
    // lengths 0, 10, 15 the search gives hi = 2, hence stretch 1.
    const size_t i = hi == 0 ? 0 : std::min(hi, n - 1) - 1;
    const float seg = cum[i + 1] - cum[i];
    // The test keeps a stretch of no length, as two equal points make, from dividing by zero.
    const float t = seg > 0 ? (s - cum[i]) / seg : 0.0f;
    return points[i] + (points[i + 1] - points[i]) * t;
}

// Returns null only when the document is no object or its "lanes" are missing, empty or too many.
// Other faults are added to problems and the network is still built, so a result that is not null
// can come with problems.
std::shared_ptr<TrafficNetwork> TrafficNetwork::FromJson(const json& doc, const std::string& file,
                                                         std::vector<std::string>& problems) {
    Faults f{file, problems};
    if (!doc.is_object()) {
        problems.push_back(file + ": a lane file is an object with \"lanes\"");
        return nullptr;
    }
    auto net = std::make_shared<TrafficNetwork>();
    net->file = file;
    if (auto fm = doc.find("format"); fm == doc.end() || !fm->is_number_integer() || fm->get<int64_t>() != kFormat)
        problems.push_back(file + ": \"format\" must be " + std::to_string(kFormat) + "; reading on as if it were");
    if (auto h = doc.find("height"); h != doc.end() && !ReadNumber(*h, net->height))
        f.Add("height", "must be a number; the road is taken at height 0");
    if (auto car = doc.find("car"); car != doc.end()) {
        float len = 0, width = 0;
        // Length and width are taken together or not at all, so a file that gives only one of them
        // keeps the whole default car.
        if (car->is_object() && car->contains("length") && ReadNumber((*car)["length"], len) && len > 0 &&
            car->contains("width") && ReadNumber((*car)["width"], width) && width > 0) {
            net->carLength = len;
            net->carWidth = width;
        } else {
            f.Add("car", "must be {\"length\": l, \"width\": w} with numbers above 0; the default car is taken");
        }
    }
    if (auto js = doc.find("junctions"); js != doc.end() && js->is_array()) {
        for (const json& j : *js) {
            TrafficJunction junction;
            if (j.is_object() && j.contains("name") && j["name"].is_string()) junction.name = j["name"].get<std::string>();
            float c[2] = {0, 0};
            if (!j.is_object() || !j.contains("center") || !ReadVec(j["center"], c, 2))
                f.Add("junction " + std::to_string(net->junctions.size()), "\"center\" must be [x, z]");
            junction.center = {c[0], c[1]};
            // Added even when its center was faulty: lanes name junctions by position, and leaving
            // one out would shift the numbers of those after it.
            net->junctions.push_back(std::move(junction));
        }
    }
    if (auto cs = doc.find("crossings"); cs != doc.end() && cs->is_array()) {
        for (const json& c : *cs) {
            TrafficCrossing crossing;
            if (c.is_object() && c.contains("name") && c["name"].is_string()) crossing.name = c["name"].get<std::string>();
            float centre[3] = {0, 0, 0}, size[3] = {0, 0, 0};
            if (!c.is_object() || !c.contains("center") || !ReadVec(c["center"], centre, 3) || !c.contains("size") ||
                !ReadVec(c["size"], size, 3) || size[0] < 0 || size[1] < 0 || size[2] < 0) {
                f.Add("crossing " + std::to_string(net->crossings.size()),
                      "needs \"center\" [x, y, z] and \"size\" [x, y, z] of numbers (sizes of 0 or more); "
                      "nobody is ever seen on it");
                // ReadVec may have filled part of the size before it failed, or a size may be
                // negative, so all three are reset. The crossing itself stays in the list to keep
                // the numbering.
                size[0] = size[1] = size[2] = 0;
            }
            crossing.center = {centre[0], centre[1], centre[2]};
            crossing.size = {size[0], size[1], size[2]};
            net->crossings.push_back(std::move(crossing));
        }
    }
    auto ls = doc.find("lanes");
    if (ls == doc.end() || !ls->is_array() || ls->empty()) {
        problems.push_back(file + ": \"lanes\" must be a list of lanes and hold at least one");
        return nullptr;
    }
    if (ls->size() > kMaxLanes) {
        problems.push_back(file + ": " + std::to_string(ls->size()) + " lanes are more than the " +
                           std::to_string(kMaxLanes) + " a lane file may hold");
        return nullptr;
    }
    for (size_t i = 0; i < ls->size(); ++i) {
        const json& l = (*ls)[i];
        TrafficLane lane;
        if (!l.is_object()) {
            f.Add(LaneWhere(i, ""), "a lane is an object; it takes no cars");
            lane.usable = false;
            net->lanes.push_back(std::move(lane));
            continue;
        }
        if (auto n = l.find("name"); n != l.end() && n->is_string()) lane.name = n->get<std::string>();
        const std::string where = LaneWhere(i, lane.name);
        ReadLanePoints(l, lane, where, f);
        if (auto sp = l.find("speed"); sp != l.end()) {
            if (!ReadNumber(*sp, lane.speed) || lane.speed <= 0) {
                f.Add(where, "\"speed\" must be a number above 0; 12.5 is taken");
                lane.speed = 12.5f;
            }
        }
        ReadLinks(l, lane, where, f);
        ReadJunctionMembers(l, lane, where, f);
        net->lanes.push_back(std::move(lane));
    }

    // References across the file, now that every lane is known.
    const int count = (int)net->lanes.size();
    for (int i = 0; i < count; ++i) {
        TrafficLane& lane = net->lanes[(size_t)i];
        const std::string where = LaneWhere((size_t)i, lane.name);
        // cum[k] is the distance from the start to point k: (0,0), (3,4), (3,10) give 0, 5, 11. It
        // starts with one 0 even for a lane without points, so back() below is valid.
        lane.cum.assign(1, 0.0f);
        for (size_t k = 1; k < lane.points.size(); ++k)
            lane.cum.push_back(lane.cum.back() + Vector2::Distance(lane.points[k - 1], lane.points[k]));
        lane.length = lane.cum.back();
        // Written as a negated "greater than" so that a length that is not a number fails too.
        // Points that all coincide end up here with length 0.
        if (lane.usable && !(lane.length > 0.01f && Finite(lane.length))) {
            f.Add(where, "its points make no length; the lane takes no cars");
            lane.usable = false;
        }
        auto bad = [&](int k) { return k < 0 || k >= count; };
        // k moves on only when the link is kept, because erasing shifts the next link into its
        // place. With 5 lanes, next 2, 9 and weights 3, 1 become next 2 and weight 3.
        for (size_t k = 0; k < lane.next.size();) {
            if (bad(lane.next[k]) || lane.next[k] == i) {
                f.Add(where, "\"next\" " + std::to_string(lane.next[k]) +
                                 (lane.next[k] == i ? " is the lane itself" : " is out of range (" +
                                                                                  std::to_string(count) + " lanes)") +
                                 "; the link is dropped");
                lane.next.erase(lane.next.begin() + (long)k);
                lane.weights.erase(lane.weights.begin() + (long)k);
            } else {
                ++k;
            }
        }
        // Only the upper end needs a test: ReadIndex refuses negative numbers, and -1 for "no
        // junction" must pass.
        if (lane.junction >= (int)net->junctions.size()) {
            f.Add(where, "\"junction\" " + std::to_string(lane.junction) + " is out of range (" +
                             std::to_string(net->junctions.size()) + " junctions); the movement yields to nobody");
            lane.junction = -1;
        }
        lane.conflicts.erase(std::remove_if(lane.conflicts.begin(), lane.conflicts.end(),
                                            [&](int k) {
                                                // The predicate also reports the fault. That works
                                                // because remove_if calls it exactly once for each
                                                // element.
                                                if (!bad(k) && k != i) return false;
                                                f.Add(where, "\"conflicts\" " + std::to_string(k) +
                                                                 " is no other lane; it is dropped");
                                                return true;
                                            }),
                             lane.conflicts.end());
        lane.siblings.erase(std::remove_if(lane.siblings.begin(), lane.siblings.end(),
                                           [&](const TrafficSibling& s) {
                                               if (!bad(s.lane) && s.lane != i) return false;
                                               f.Add(where, "sibling " + std::to_string(s.lane) +
                                                                " is no other lane; it is dropped");
                                               return true;
                                           }),
                            lane.siblings.end());
        lane.crossings.erase(std::remove_if(lane.crossings.begin(), lane.crossings.end(),
                                            [&](const TrafficLaneCrossing& c) {
                                                if (c.crossing < (int)net->crossings.size()) return false;
                                                f.Add(where, "crossing " + std::to_string(c.crossing) +
                                                                 " is out of range (" +
                                                                 std::to_string(net->crossings.size()) +
                                                                 " crossings); it is dropped");
                                                return true;
                                            }),
                             lane.crossings.end());
        // The file may list the crossings in any order; from here on they run by rising stop.
        std::sort(lane.crossings.begin(), lane.crossings.end(),
                  [](const TrafficLaneCrossing& a, const TrafficLaneCrossing& b) { return a.stop < b.stop; });
    }
    // A movement's conflicts hold in both directions: a car on either side keeps the other out.
    for (int i = 0; i < count; ++i)
        for (int k : std::vector<int>(net->lanes[(size_t)i].conflicts)) {
            // The pass above has to be complete for all lanes first: it guarantees that k is in
            // range and is not i. The search prevents a double entry when both lanes already name
            // each other.
            auto& other = net->lanes[(size_t)k].conflicts;
            if (std::find(other.begin(), other.end(), i) == other.end()) other.push_back(i);
        }
    // Comes last because it needs the final usable flags, checked link numbers and weights that
    // are still raw shares.
    net->Finish();
    return net;
}

// Expects raw shares in weights and replaces them with running totals, so it must not simply be
// run twice: 1, 3 becomes 0.25, 1, and a second run would make that 0.2, 1. Tiled undoes the
// totals before it calls this.
void TrafficNetwork::Finish() {
    const int count = (int)lanes.size();
    // Cleared for all lanes up front, since the loop below adds to the prev lists of other lanes,
    // earlier and later ones alike.
    for (TrafficLane& lane : lanes) lane.prev.clear();
    for (int i = 0; i < count; ++i) {
        TrafficLane& lane = lanes[(size_t)i];
        if (!lane.usable) {
            lane.next.clear();
            lane.weights.clear();
        }
        // Links into unusable lanes are dropped with them; the turn shares follow.
        for (size_t k = 0; k < lane.next.size();) {
            if (!lanes[(size_t)lane.next[k]].usable) {
                lane.next.erase(lane.next.begin() + (long)k);
                lane.weights.erase(lane.weights.begin() + (long)k);
            } else {
                ++k;
            }
        }
        // The total is taken after links were dropped, so the remaining shares fill the whole
        // range again. If all weights are 0 the turns are even: two such links give 0.5 and 1.
        float total = 0;
        for (float w : lane.weights) total += w;
        float run = 0;
        for (float& w : lane.weights) {
            run += total > 0 ? w / total : 1.0f / (float)lane.weights.size();
            w = run;
        }
        // Rounding in the sum could leave the last total just under 1, and a draw above it would
        // then match no link.
        if (!lane.weights.empty()) lane.weights.back() = 1.0f;
        // Only links that survived are entered, so an unusable lane never appears as a
        // predecessor.
        for (int n : lane.next) lanes[(size_t)n].prev.push_back(i);
    }
    entries.clear();
    for (int i = 0; i < count; ++i) {
        const TrafficLane& lane = lanes[(size_t)i];
        // Entries are usable lanes outside junctions that no lane leads into. A network whose
        // lanes all form a ring has none.
        if (lane.usable && lane.junction < 0 && lane.prev.empty()) entries.push_back(i);
    }
}

// Lays count copies side by side, each shifted by spacing along x. The copies are not joined to
// each other: every reference is moved by the list size times the copy number, so with 40 lanes a
// link to lane 5 becomes 85 in copy 2. A count of 0 gives a network without lanes.
std::shared_ptr<TrafficNetwork> TrafficNetwork::Tiled(int count, float spacing) const {
    auto out = std::make_shared<TrafficNetwork>(*this);
    // The copy above brings the file name, height and car size along; only the lists are emptied
    // and built anew.
    out->lanes.clear();
    out->junctions.clear();
    out->crossings.clear();
    const int nl = (int)lanes.size(), nj = (int)junctions.size(), nc = (int)crossings.size();
    for (int t = 0; t < count; ++t) {
        const float dx = spacing * (float)t;
        for (TrafficLane lane : lanes) {
            // A shift leaves distances alone, so cum and length stay valid. Nor do prev and
            // entries need moving, as Finish rebuilds them.
            for (Vector2& p : lane.points) p.x += dx;
            for (int& n : lane.next) n += t * nl;
            for (int& c : lane.conflicts) c += t * nl;
            for (TrafficSibling& s : lane.siblings) s.lane += t * nl;
            for (TrafficLaneCrossing& c : lane.crossings) c.crossing += t * nc;
            // The -1 of a lane outside any junction must stay -1; shifted, it would name a
            // junction of another copy.
            if (lane.junction >= 0) lane.junction += t * nj;
            out->lanes.push_back(std::move(lane));
        }
        for (TrafficJunction j : junctions) {
            j.center.x += dx;
            out->junctions.push_back(std::move(j));
        }
        for (TrafficCrossing c : crossings) {
            c.center.x += dx;
            out->crossings.push_back(std::move(c));
        }
    }
    // Finish turns the cumulative turn shares back into shares first.
    for (TrafficLane& lane : out->lanes) {
        // Each share is the difference to the total before it: 0.25, 1 goes back to 0.25, 0.75,
        // from which Finish makes the same totals again.
        float prev = 0;
        for (float& w : lane.weights) {
            const float share = w - prev;
            prev = w;
            w = share;
        }
    }
    out->Finish();
    return out;
}

namespace {
// Guards the map in Cache(); Load, Define and ClearCache each take it before they touch the map.
std::mutex g_cacheMutex;
std::map<std::string, std::shared_ptr<const TrafficNetwork>>& Cache() {
    static std::map<std::string, std::shared_ptr<const TrafficNetwork>> cache;
    return cache;
}
}  // namespace

// Sets error only when it returns null. Problems in a file that still loads go to the log, once,
// because later calls get the cached network. Failures are not cached, so the next call tries the
// file again.
std::shared_ptr<const TrafficNetwork> TrafficNetwork::Load(const std::string& path, std::string& error) {
    // The test for ".." is a plain text search, so a name such as "a..b.json" is refused as well.
    if (path.empty() || path[0] == '/' || path.find("..") != std::string::npos) {
        error = "the lane file \"" + path + "\" must be a path inside content/";
        return nullptr;
    }
    // Held through reading and parsing, so two threads asking for the same path cannot both load
    // it; the second waits and finds it in the cache.
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    if (auto it = Cache().find(path); it != Cache().end()) return it->second;
    const std::string full = Application::contentPath() + "/" + path;
    const std::string shown = "content/" + path;
    auto text = ReadTextFile(full);
    if (!text) {
        error = "cannot read the lane file " + shown;
        return nullptr;
    }
    std::string why;
    auto doc = ParseContentJson(*text, why);
    if (!doc) {
        error = shown + ": " + why;
        return nullptr;
    }
    std::vector<std::string> problems;
    auto net = TrafficNetwork::FromJson(*doc, shown, problems);
    for (const std::string& p : problems) Debug::LogError("Traffic: " + p);
    if (!net) {
        error = "the lane file " + shown + " holds no usable lanes";
        return nullptr;
    }
    Cache()[path] = net;
    return net;
}

// Puts a network under a path so that Load returns it without reading a file. An entry already
// there is replaced, while holders of the old network keep it through their shared pointers.
void TrafficNetwork::Define(const std::string& path, std::shared_ptr<const TrafficNetwork> net) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    Cache()[path] = std::move(net);
}

// Networks in use live on with their holders; the next Load of a path reads its file afresh, and
// networks given to Define have to be defined again.
void TrafficNetwork::ClearCache() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    Cache().clear();
}
