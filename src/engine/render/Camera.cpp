// Cameras: the projection maths used by drawing, aiming and the UI, and the list of live cameras.
#include <algorithm>
#include <cmath>

#include "engine/render/LiveList.h"
#include "platform/Application.h"
#include "platform/Render.h"

namespace {
// Half the view's height at distance 1, so 90 degrees gives 1. The clamp matches projectionMatrix,
// which keeps rays and projected points in line with what is drawn, and holds the tangent finite
// and above zero for the divisions below.
float TanHalfFov(const Camera& c) {
    float fov = Mathf::Clamp(c.fieldOfView, 1.0f, 179.0f);
    return std::tan(fov * Mathf::Deg2Rad * 0.5f);
}
}  // namespace

void Camera::Reflect(Reflector<Camera>& r) {
    r.field("fieldOfView", &Camera::fieldOfView).above(0).below(180).unit("deg")
        .field("nearClipPlane", &Camera::nearClipPlane).above(0).unit("units")
        .field("farClipPlane", &Camera::farClipPlane).above(0).unit("units")
        .field("depth", &Camera::depth)
        .field("cullingMask", &Camera::cullingMask)
        .field("clearFlags", &Camera::clearFlags)
        .field("backgroundColor", &Camera::backgroundColor)
        .field("rect", &Camera::rect);
}
LONGSHOT_COMPONENT(Camera)

Camera::~Camera() { OnDisable(); }

void Camera::OnEnable() {
    JoinLiveList(this);
}

// The destructor calls this too, so that the list of raw pointers does not outlive the camera.
void Camera::OnDisable() {
    LeaveLiveList(this);
}

const std::vector<Camera*>& Camera::allCameras() { return LiveList<Camera>(); }

// The first active camera tagged MainCamera wins; failing that, the first active one in list
// order. Null when no camera is active, so callers must check.
Camera* Camera::main() {
    Camera* first = nullptr;
    for (Camera* c : LiveList<Camera>()) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->CompareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

Rect Camera::pixelRect() const {
    float w = (float)std::max(Screen::width(), 1), h = (float)std::max(Screen::height(), 1);
    float x0 = Mathf::Clamp01(rect.x), y0 = Mathf::Clamp01(rect.y);
    float x1 = Mathf::Clamp01(rect.x + rect.width), y1 = Mathf::Clamp01(rect.y + rect.height);
    return {x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
}

float Camera::aspect() const {
    Rect r = pixelRect();
    // An empty rect counts as square, which avoids dividing by zero.
    return r.width > 0 && r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    return Matrix4x4::View(transform()->position(), transform()->rotation());
}

Matrix4x4 Camera::projectionMatrix() const {
    float n = std::max(nearClipPlane, 0.001f);
    // Far is kept beyond near, since equal planes would make the projection divide by zero.
    float f = std::max(farClipPlane, n + 0.01f);
    return Matrix4x4::Perspective(Mathf::Clamp(fieldOfView, 1.0f, 179.0f), aspect(), n, f);
}

Ray Camera::ViewportPointToRay(Vector2 v) const {
    float t = TanHalfFov(*this);
    Vector3 dir{(2 * v.x - 1) * t * aspect(), (2 * v.y - 1) * t, 1};
    Quaternion rot = transform()->rotation();
    float n = std::max(nearClipPlane, 0.001f);
    // dir has z = 1 before it is normalised, so dir * n lies exactly on the near plane and the ray
    // starts there, not at the camera's position.
    return {transform()->position() + rot * (dir * n), (rot * dir).normalized()};
}

Ray Camera::ScreenPointToRay(Vector2 px) const {
    Rect r = pixelRect();
    if (r.width <= 0 || r.height <= 0) return ViewportPointToRay({0.5f, 0.5f});
    return ViewportPointToRay({(px.x - r.x) / r.width, (px.y - r.y) / r.height});
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 local = Quaternion::Inverse(transform()->rotation()) * (world - transform()->position());
    float t = TanHalfFov(*this);
    // A point in the camera's plane has no projection; put it at the centre rather than divide by 0.
    float z = std::fabs(local.z) < 1e-6f ? 1e-6f : local.z;
    // With 90 degrees, aspect 2 and a local point (2, 0, 4), x is (2 / 8 + 1) / 2 = 0.625. The
    // returned z is the signed depth: behind the camera it is negative and x and y come out
    // mirrored, so check it first.
    return {(local.x / (z * t * aspect()) + 1) * 0.5f, (local.y / (z * t) + 1) * 0.5f, local.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 v = WorldToViewportPoint(world);
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

// Inverse of WorldToViewportPoint; v.z is depth along the view axis, not distance from the camera.
Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    float t = TanHalfFov(*this);
    Vector3 local{(2 * v.x - 1) * t * aspect() * v.z, (2 * v.y - 1) * t * v.z, v.z};
    return transform()->position() + transform()->rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
    Rect r = pixelRect();
    if (r.width <= 0 || r.height <= 0) return ViewportToWorldPoint({0.5f, 0.5f, s.z});
    return ViewportToWorldPoint({(s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z});
}
