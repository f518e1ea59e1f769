// The lane network the cars drive: lanes as polylines in world x/z with their links, the
// junction movements that may not hold a junction together, and the zebra crossings. Read from
// a lane file (content/traffic/lanes.json, written by tools/gen_lanes.py; docs/traffic.md).
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Math.h"

/// A movement leaving the same approach as another lane: its cars lead the other lane's cars
/// until their fronts pass `clear`, and are followed `gap` behind at the least.
struct TrafficSibling {
    int lane = -1;       ///< the other movement
    float clear = 0;     ///< front position on `lane` past which its car is out of the way
    float gap = 0.5f;    ///< least gap behind its car's rear, along the shared start
};

/// Where a lane runs over a zebra crossing.
struct TrafficLaneCrossing {
    int crossing = -1;   ///< index into TrafficNetwork::crossings
    float stop = 0;      ///< front position a car waits at
    float end = 0;       ///< front position past which the crossing is behind the car's front
};

/// One directed lane.
struct TrafficLane {
    std::string name;
    std::vector<Vector2> points;   ///< x, z; at least two
    std::vector<float> cum;        ///< arc length at each point
    float length = 0;
    float speed = 12.5f;           ///< speed limit, units/s
    std::vector<int> next;         ///< lanes a car may go on to (none: the road leaves town here)
    std::vector<float> weights;    ///< cumulative share of each next lane, the last is 1
    std::vector<int> prev;         ///< lanes leading here (worked out)
    int junction = -1;             ///< the junction this movement crosses, -1 for a street
    std::vector<int> conflicts;    ///< movements of the junction that cross or merge with this one
    std::vector<TrafficSibling> siblings;
    std::vector<TrafficLaneCrossing> crossings;  ///< in order along the lane
    bool usable = true;            ///< false when the file's entry was unusable: no car comes here

    /// Point at arc position s; past either end the lane runs on straight.
    Vector2 PointAt(float s) const;
};

/// A zebra crossing: what stands inside its box holds the cars.
struct TrafficCrossing {
    std::string name;
    Vector3 center;
    Vector3 size;
};

/// A junction (for names and the sandbox; the movements carry what matters).
struct TrafficJunction {
    std::string name;
    Vector2 center;
};

/// The whole network.
class TrafficNetwork {
public:
    float height = 0;         ///< road surface height
    float carLength = 3.9f;   ///< the car the file was laid out for
    float carWidth = 1.7f;
    std::vector<TrafficLane> lanes;
    std::vector<TrafficJunction> junctions;
    std::vector<TrafficCrossing> crossings;
    std::vector<int> entries;  ///< usable street lanes no lane leads to: where cars come in
    std::string file;          ///< where it was read from, for messages

    /// Reads a parsed lane file. Each fault adds one line to problems (naming the file, the lane
    /// and the member) and the faulty part is left out: a lane without usable points takes no
    /// cars, a link to a lane that does not exist is dropped.
    static std::shared_ptr<TrafficNetwork> FromJson(const nlohmann::json& doc, const std::string& file,
                                                    std::vector<std::string>& problems);
    /// Reads and caches content/<path>; null with the reason in error when it cannot be read at
    /// all (a missing file, bad JSON, no lanes). Faults inside are logged once per file.
    static std::shared_ptr<const TrafficNetwork> Load(const std::string& path, std::string& error);
    /// Forgets the cached networks.
    static void ClearCache();
    /// Puts a network made in code into the cache under a path, as if read from there
    /// (benchmarks drive a tiled town through a manager this way).
    static void Define(const std::string& path, std::shared_ptr<const TrafficNetwork> net);
    /// count copies of this network side by side along x, `spacing` apart, as one network
    /// (benchmarks drive big crowds on it).
    std::shared_ptr<TrafficNetwork> Tiled(int count, float spacing) const;
    /// Links, entries and lane lengths worked out from the lanes (FromJson does it).
    void Finish();
};
