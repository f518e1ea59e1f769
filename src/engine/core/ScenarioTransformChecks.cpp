// Scenario check on how an object is turned:
//   {"do": "expectRotation", "path": "Rig", "y": [-30, 45], "x": [-10, 20]}
//   {"do": "expectRotation", "path": "Rig/FPSCamera", "near": [0, 45, 0], "within": 0.5, "local": true}
// Euler angles in degrees, each read in (-180, 180] (positive x looks down, positive y turns right);
// world rotation unless "local" is true.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/Scenario.h"
#include "platform/Math.h"
#include "platform/Object.h"

using nlohmann::json;

namespace {

// Euler angles come back in 0 .. 360; read them in (-180, 180].
float Signed(float deg) { return Mathf::DeltaAngle(0, deg); }

// A list member of n finite numbers within the float range; a fault names the member otherwise.
bool Numbers(StepArgs& args, const std::string& key, size_t n, double* out, const char* shape) {
    const json* v = args.array(key);
    if (!v) return false;
    bool ok = v->size() == n;
    for (size_t i = 0; ok && i < n; ++i) ok = (*v)[i].is_number() && std::fabs((*v)[i].get<double>()) <= FLT_MAX;
    if (!ok) {
        args.Fault("\"" + key + "\" must be " + shape + ", not " + v->dump());
        return false;
    }
    for (size_t i = 0; i < n; ++i) out[i] = (*v)[i].get<double>();
    return true;
}

std::optional<std::string> CheckRotation(const json& step) {
    StepArgs args(step);
    const std::string path = args.text("path");
    const bool local = args.flag("local", false);
    const double within = args.number("within", 0.1);
    const char* axes[] = {"x", "y", "z"};
    bool ranged[3] = {false, false, false};
    double range[3][2] = {};
    for (int i = 0; i < 3; ++i) {
        if (!args.has(axes[i])) continue;
        ranged[i] = Numbers(args, axes[i], 2, range[i], "[lowest, highest] in degrees");
        if (ranged[i] && range[i][0] > range[i][1])
            args.Fault(std::string("\"") + axes[i] + "\" must be [lowest, highest] in degrees, lowest first");
    }
    double near[3] = {};
    const bool hasNear = args.has("near") && Numbers(args, "near", 3, near, "[x, y, z] in degrees");
    if (args.fault()) return args.fault();
    if (!args.has("path")) return "needs \"path\"";
    if (!ranged[0] && !ranged[1] && !ranged[2] && !hasNear) return "needs \"x\", \"y\", \"z\" ranges or \"near\"";

    GameObject* go = FindObjectByPath(path);
    if (!go) return "no object at \"" + path + "\"";
    const Quaternion q = local ? go->transform()->localRotation() : go->transform()->rotation();
    const Vector3 raw = q.eulerAngles();
    const Vector3 e{Signed(raw.x), Signed(raw.y), Signed(raw.z)};

    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", e.x, e.y, e.z);
    const std::string seen = "\"" + path + "\" is turned " + buf + (local ? " locally" : "");
    for (int i = 0; i < 3; ++i) {
        if (!ranged[i] || (e[i] >= range[i][0] && e[i] <= range[i][1])) continue;
        std::snprintf(buf, sizeof buf, ", %s outside %.3f .. %.3f", axes[i], range[i][0], range[i][1]);
        return seen + buf;
    }
    if (hasNear) {
        const Quaternion want = Quaternion::Euler((float)near[0], (float)near[1], (float)near[2]);
        const float off = Quaternion::Angle(q, want);
        if (off > within) {
            std::snprintf(buf, sizeof buf, ", %.3f degrees from the expected turn", off);
            return seen + buf;
        }
    }
    return std::nullopt;
}

const bool kChecks = RegisterScenarioCheck("expectRotation", CheckRotation);

}  // namespace
