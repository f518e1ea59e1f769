// Small networks and geometry for the traffic tests.
#pragma once
#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/traffic/TrafficSim.h"

namespace traffic_test {

/// A network from lane-file text; the faults it had go to problems.
inline std::shared_ptr<TrafficNetwork> Net(const std::string& text, std::vector<std::string>* problems = nullptr) {
    std::vector<std::string> own;
    auto net = TrafficNetwork::FromJson(nlohmann::json::parse(text), "test.json", problems ? *problems : own);
    return net;
}

/// The town's lane file as shipped.
inline std::shared_ptr<TrafficNetwork> TownNet() {
    std::ifstream in(std::string(LONGSHOT_SOURCE_DIR) + "/content/traffic/lanes.json");
    std::stringstream text;
    text << in.rdbuf();
    return Net(text.str());
}

/// One straight lane along +x from x0 to x1 at z, as a lane-file entry.
inline std::string Straight(const std::string& name, float x0, float x1, float z, const std::string& extra = "") {
    std::ostringstream o;
    o << R"({"name": ")" << name << R"(", "points": [[)" << x0 << ", " << z << "], [" << x1 << ", " << z << "]]"
      << (extra.empty() ? "" : ", " + extra) << "}";
    return o.str();
}

/// A file of lanes (and crossings, as JSON list text).
inline std::string File(const std::vector<std::string>& lanes, const std::string& crossings = "[]",
                        const std::string& junctions = "[]") {
    std::string out = R"({"format": 1, "car": {"length": 4, "width": 1.7}, "junctions": )" + junctions +
                      R"(, "crossings": )" + crossings + R"(, "lanes": [)";
    for (size_t i = 0; i < lanes.size(); ++i) out += (i ? ", " : "") + lanes[i];
    return out + "]}";
}

/// Drivers with no spread, so every car wants desiredSpeed.
inline TrafficParams Even(float desired = 12.0f) {
    TrafficParams p;
    p.desiredSpeed = desired;
    p.speedSpread = 0;
    return p;
}

/// A crossing probe the test sets by hand.
class FakeProbe : public TrafficCrossingProbe {
public:
    std::vector<bool> occupied;
    bool Occupied(int crossing) override {
        return crossing >= 0 && crossing < (int)occupied.size() && occupied[(size_t)crossing];
    }
};

/// Gap between two cars' bodies (negative when they overlap): boxes on the chord from rear to
/// front, as the bodies are drawn.
inline float BodyGap(const TrafficSim& sim, int a, int b, float width) {
    const TrafficPose pa = sim.Pose(a), pb = sim.Pose(b);
    const float ha[2] = {sim.car(a).length / 2, width / 2}, hb[2] = {sim.car(b).length / 2, width / 2};
    const Vector2 ua = pa.forward, va{-ua.y, ua.x}, ub = pb.forward, vb{-ub.y, ub.x};
    const Vector2 d = pb.center - pa.center;
    float best = -1e9f;
    for (Vector2 axis : {ua, va, ub, vb}) {
        const float ra = ha[0] * std::fabs(Vector2::Dot(ua, axis)) + ha[1] * std::fabs(Vector2::Dot(va, axis));
        const float rb = hb[0] * std::fabs(Vector2::Dot(ub, axis)) + hb[1] * std::fabs(Vector2::Dot(vb, axis));
        best = std::max(best, std::fabs(Vector2::Dot(d, axis)) - ra - rb);
    }
    return best;
}

}  // namespace traffic_test
