// The scenario step "aim": turns the view with swipes, as a thumb would, until the named object
// is under the crosshair (the centre of the main camera's view). The step knows nothing of the
// rig it turns: it swipes, lets the view settle, measures how far the view went for the pixels
// it swiped and corrects, so it works at any look sensitivity, zoom or smoothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/Scenario.h"
#include "engine/input/InputSystem.h"
#include "platform/Application.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Time.h"

using nlohmann::json;

namespace {

// A finger of the step's own, clear of the scenario's press steps (0 up) and the bot's (100 up).
constexpr int kPointer = 90;
// Degrees of turn per axis unit of drag a rig is first assumed to give (the rig's default).
constexpr float kAssumedDegreesPerUnit = 15.0f;
// Longest part of a swipe in one frame, pixels (a brisk thumb).
constexpr float kPixelsPerFrame = 40.0f;
// The view counts as settled when it turns less than this per frame, degrees...
constexpr float kSettledDegrees = 0.01f;
// ...or after this many frames of settling (a swaying scope never settles fully).
constexpr int kMaxSettleFrames = 30;
// An object without colliders is under the crosshair within this angle, degrees.
constexpr float kBareObjectDegrees = 0.5f;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::string PathOf(const GameObject* go) {
    if (!go) return "(nothing)";
    std::string p = go->name();
    for (const Transform* t = go->transform()->parent(); t; t = t->parent()) p = t->gameObject()->name() + "/" + p;
    return p;
}

struct View {
    Ray ray;
    float heading = 0;    // degrees, about the up axis
    float elevation = 0;  // degrees above the horizon
};

View ViewOf(const Camera& cam) {
    View v;
    v.ray = cam.ViewportPointToRay({0.5f, 0.5f});
    const Vector3 d = v.ray.direction;
    v.heading = std::atan2(d.x, d.z) * Mathf::Rad2Deg;
    v.elevation = std::asin(Mathf::Clamp(d.y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    return v;
}

// The point to aim at: the middle of the object's live solid colliders, or its position.
bool AimPoint(GameObject* target, Vector3& out) {
    bool any = false;
    Bounds b;
    for (Collider* c : target->GetComponentsInChildren<Collider>()) {
        if (!c->isActiveAndEnabled() || c->isTrigger()) continue;
        const Bounds cb = c->bounds();
        if (!any) b = cb;
        b.Encapsulate(cb.min());
        b.Encapsulate(cb.max());
        any = true;
    }
    out = any ? b.center : target->transform()->position();
    return any;
}

struct Seen {
    bool onTarget = false;
    std::string what;  // what is under the crosshair, for messages
};

Seen UnderCrosshair(const View& v, GameObject* target, bool hasColliders, Vector3 aimPoint) {
    Seen s;
    RaycastHit hit;
    const bool struck = Physics::Raycast(v.ray, hit);
    GameObject* hitObject = struck && hit.collider ? hit.collider->gameObject() : nullptr;
    s.what = hitObject ? Quoted(PathOf(hitObject)) : "nothing";
    if (hasColliders) {
        s.onTarget = hitObject && (hitObject == target || hitObject->transform()->IsChildOf(target->transform()));
    } else {
        const Vector3 to = aimPoint - v.ray.origin;
        s.onTarget = to.magnitude() > 0 && Vector3::Angle(v.ray.direction, to) <= kBareObjectDegrees;
    }
    return s;
}

// Heading and elevation the view must still turn by to look at the point.
Vector2 TurnLeft(const View& v, Vector3 aimPoint) {
    const Vector3 to = (aimPoint - v.ray.origin).normalized();
    const float heading = std::atan2(to.x, to.z) * Mathf::Rad2Deg;
    const float elevation = std::asin(Mathf::Clamp(to.y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    return {Mathf::DeltaAngle(v.heading, heading), elevation - v.elevation};
}

// Where a swipe can start: a spot near the middle of the screen that no control covers.
bool FreeSpot(Vector2& out) {
    const float w = (float)Screen::width(), h = (float)Screen::height();
    static const Vector2 spots[] = {{0.5f, 0.5f},   {0.5f, 0.35f}, {0.5f, 0.65f}, {0.35f, 0.5f}, {0.65f, 0.5f},
                                    {0.35f, 0.35f}, {0.65f, 0.65f}, {0.35f, 0.65f}, {0.65f, 0.35f}, {0.5f, 0.2f},
                                    {0.5f, 0.8f},   {0.2f, 0.5f},  {0.8f, 0.5f}};
    for (Vector2 s : spots) {
        Vector2 p{s.x * w, s.y * h};
        if (!input::LandsOnInteractiveUI(p)) {
            out = p;
            return true;
        }
    }
    return false;
}

// One axis's measured degrees per pixel, corrected by what the last swipe did.
float Corrected(float gain, float sentPixels, float turned) {
    if (std::fabs(sentPixels) < 8.0f) return gain;
    const float expected = gain * sentPixels;
    const float ratio = turned / expected;
    if (ratio >= 0.02f && ratio <= 50.0f) return gain * ratio;
    // The view went the other way on a long swipe: the axis is inverted.
    if (ratio < -0.5f && std::fabs(sentPixels) >= 30.0f) return -gain;
    return gain;
}

std::string Angles(Vector2 left) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.2f deg %s and %.2f deg %s", std::fabs(left.x),
                  left.x >= 0 ? "to the right" : "to the left", std::fabs(left.y), left.y >= 0 ? "up" : "down");
    return buf;
}

StepResult Aim(const json& step, ScenarioContext& ctx) {
    const std::string op = "aim";
    StepArgs a(step);
    const std::string path = a.text("path");
    const double timeout = a.number("timeout", 10.0);
    if (!a.fault() && path.empty()) a.Fault("needs a \"path\"");
    if (a.fault()) return StepResult::Fail(op + ": " + *a.fault());
    json& s = ctx.scratch;
    if (!s.is_object()) s = json::object();
    const bool held = s.value("held", false);
    auto fail = [&](const std::string& why) {
        if (held) InputInjection::PointerUp(kPointer, {s.value("px", 0.0f), s.value("py", 0.0f)});
        return StepResult::Fail(op + ": " + why);
    };
    GameObject* target = FindObjectByPath(path);
    if (!target) return fail("no object at path " + Quoted(path));
    if (!target->activeInHierarchy()) return fail(Quoted(path) + " is inactive");
    Camera* cam = Camera::main();
    if (!cam) return fail("no camera shows the view");

    Vector3 point;
    const bool solid = AimPoint(target, point);
    const View v = ViewOf(*cam);
    const Seen seen = UnderCrosshair(v, target, solid, point);
    if (seen.onTarget) {
        if (held) InputInjection::PointerUp(kPointer, {s.value("px", 0.0f), s.value("py", 0.0f)});
        return StepResult::Ok();
    }
    const Vector2 left = TurnLeft(v, point);
    if (Time::unscaledTimeAsDouble() - ctx.startRealtime + 1e-9 >= timeout)
        return fail(Quoted(path) + " is not under the crosshair after " + std::to_string((int)std::lround(timeout)) +
                    " s: the view is off by " + Angles(left) + ", and under the crosshair is " + seen.what);

    if (ctx.callCount == 0) {
        const float g = kAssumedDegreesPerUnit / TouchAxes::pixelsPerUnit();
        s = {{"phase", "plan"}, {"gx", g}, {"gy", g}, {"held", false}};
    }
    const std::string phase = s.value("phase", "plan");
    if (phase == "swipe") {
        const int i = s.value("i", 0) + 1, n = s.value("n", 1);
        const Vector2 from{s.value("sx", 0.0f), s.value("sy", 0.0f)}, by{s.value("tx", 0.0f), s.value("ty", 0.0f)};
        const Vector2 p = from + by * ((float)i / (float)n);
        InputInjection::PointerMove(kPointer, p);
        s["i"] = i;
        s["px"] = p.x;
        s["py"] = p.y;
        if (i >= n) {
            InputInjection::PointerUp(kPointer, p);
            s["held"] = false;
            s["phase"] = "settle";
            s["settled"] = 0;
        }
        s["lh"] = v.heading;
        s["le"] = v.elevation;
        return StepResult::Again();
    }
    if (phase == "settle") {
        const float dh = std::fabs(Mathf::DeltaAngle(s.value("lh", 0.0f), v.heading));
        const float de = std::fabs(v.elevation - s.value("le", 0.0f));
        s["lh"] = v.heading;
        s["le"] = v.elevation;
        const int settled = s.value("settled", 0) + 1;
        s["settled"] = settled;
        if ((dh > kSettledDegrees || de > kSettledDegrees) && settled < kMaxSettleFrames) return StepResult::Again();
        const float turnedH = Mathf::DeltaAngle(s.value("h0", 0.0f), v.heading);
        const float turnedE = v.elevation - s.value("e0", 0.0f);
        s["gx"] = Corrected(s.value("gx", 1.0f), s.value("tx", 0.0f), turnedH);
        s["gy"] = Corrected(s.value("gy", 1.0f), s.value("ty", 0.0f), turnedE);
    }

    // Plan the next swipe: the pixels that should turn the view onto the point, kept on screen.
    Vector2 start;
    if (!FreeSpot(start)) return fail("every spot to swipe from is covered by a control");
    const float gx = s.value("gx", 1.0f), gy = s.value("gy", 1.0f);
    Vector2 by{left.x / gx, left.y / gy};
    const float w = (float)Screen::width(), h = (float)Screen::height();
    const float room = 0.45f * std::min(w, h);
    by.x = Mathf::Clamp(by.x, -room, room);
    by.y = Mathf::Clamp(by.y, -room, room);
    const int n = std::max(1, (int)std::ceil(std::max(std::fabs(by.x), std::fabs(by.y)) / kPixelsPerFrame));
    InputInjection::PointerDown(kPointer, start);
    s["phase"] = "swipe";
    s["held"] = true;
    s["sx"] = start.x;
    s["sy"] = start.y;
    s["px"] = start.x;
    s["py"] = start.y;
    s["tx"] = by.x;
    s["ty"] = by.y;
    s["i"] = 0;
    s["n"] = n;
    s["h0"] = v.heading;
    s["e0"] = v.elevation;
    s["lh"] = v.heading;
    s["le"] = v.elevation;
    return StepResult::Again();
}

const bool kRegistered = RegisterScenarioStep("aim", Aim);

}  // namespace
