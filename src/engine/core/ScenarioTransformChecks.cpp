// Scenario check on how an object is turned:
//   {"do": "expectRotation", "path": "Rig", "y": [-30, 45], "x": [-10, 20]}
//   {"do": "expectRotation", "path": "Rig/FPSCamera", "near": [0, 45, 0], "within": 0.5, "local": true}
// Euler angles in degrees, each read in (-180, 180] (positive x looks down, positive y turns right);
// world rotation unless "local" is true.
#include <cmath>
#include <cstdio>

#include "engine/Scenario.h"
#include "platform/Math.h"
#include "platform/Object.h"

using nlohmann::json;

namespace {

// Euler angles come back in 0 .. 360; read them in (-180, 180].
float Signed(float deg) { return Mathf::DeltaAngle(0, deg); }

// Both ends belong to the range, and equal ends are allowed. Reversed ends are refused, so a range
// can't run across the half turn: [170, -170] fails here, and such a turn has to be tested with
// "near".
bool ReadRange(const json& v, double& lo, double& hi) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
    lo = v[0].get<double>();
    hi = v[1].get<double>();
    return lo <= hi;
}

// Returns nothing when the object passes, otherwise the failure message; a malformed step fails
// the same way as a wrong angle.
std::optional<std::string> CheckRotation(const json& step) {
    const std::string op = "expectRotation";
    if (!step.contains("path") || !step["path"].is_string()) return op + ": needs \"path\"";
    const std::string path = step["path"].get<std::string>();
    GameObject* go = FindObjectByPath(path);
    if (!go) return op + ": no object at \"" + path + "\"";
    const bool local = step.value("local", false);
    const Quaternion q = local ? go->transform()->localRotation() : go->transform()->rotation();
    const Vector3 raw = q.eulerAngles();
    // A raw yaw of 350 becomes -10 here, so it lies inside a range such as [-30, 45].
    const Vector3 e{Signed(raw.x), Signed(raw.y), Signed(raw.z)};

    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", e.x, e.y, e.z);
    // Copies the text out of buf, which the messages below overwrite.
    const std::string seen = op + ": \"" + path + "\" is turned " + buf + (local ? " locally" : "");

    bool any = false;
    const char* axes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        if (!step.contains(axes[i])) continue;
        any = true;
        double lo = 0, hi = 0;
        if (!ReadRange(step[axes[i]], lo, hi))
            return op + ": \"" + axes[i] + "\" is [lowest, highest] in degrees";
        // The first axis outside its range, in x, y, z order, ends the check.
        if (e[i] < lo || e[i] > hi) {
            std::snprintf(buf, sizeof buf, ", %s outside %.3f .. %.3f", axes[i], lo, hi);
            return seen + buf;
        }
    }
    if (step.contains("near")) {
        any = true;
        const json& n = step["near"];
        if (!n.is_array() || n.size() != 3 || !n[0].is_number() || !n[1].is_number() || !n[2].is_number())
            return op + ": \"near\" is [x, y, z] in degrees";
        // Compares whole orientations, not axis by axis, so different Euler angles for the same
        // turn match: [0, 370, 0] equals [0, 10, 0].
        const Quaternion want = Quaternion::Euler(n[0].get<float>(), n[1].get<float>(), n[2].get<float>());
        const double within = step.value("within", 0.1);
        const float off = Quaternion::Angle(q, want);
        if (off > within) {
            std::snprintf(buf, sizeof buf, ", %.3f degrees from the expected turn", off);
            return seen + buf;
        }
    }
    // Without this, a step naming only a path would pass with nothing tested.
    if (!any) return op + ": needs \"x\", \"y\", \"z\" ranges or \"near\"";
    return std::nullopt;
}

// Initialising this constant is what registers the check.
const bool kChecks = RegisterScenarioCheck("expectRotation", CheckRotation);

}  // namespace
