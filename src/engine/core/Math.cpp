/*
 * Float math for a game engine: damped easing, gradient noise, vector helpers, quaternions and 4x4
 * matrices. Angles go in and come out in degrees and are turned into radians just before the
 * trigonometry. Matrices are stored column by column, so a translation sits in m[12] to m[14], and
 * products apply the right-hand factor first, for matrices and quaternions alike. Rotations travel
 * both ways: TRS expands a quaternion into three axis columns, while LookRotation builds such
 * columns and reads a quaternion back from them. The functions keep no state between calls;
 * SmoothDamp leaves its memory in the caller's velocity.
 */
#include <cmath>

#include "platform/Math.h"

// Moves like a critically damped spring. The velocity is both input and output, so a caller must
// hand the same variable back on each step; resetting it between steps makes the motion stutter.
float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                        float maxSpeed) {
    // The floor keeps omega finite: a smoothTime of 0 gives omega 20000 instead of a division by
    // zero.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the distance limits the speed. The target is then moved to match the shortened
    // distance, which is why the real one was kept in originalTo for the overshoot test.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // The two sides agree when the step has passed the goal: rising and now above it, or falling
    // and now at or below it. The result then lands exactly on the goal with zero velocity, and
    // the deltaTime test keeps 0 / 0 from turning that into NaN.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        velocity = deltaTime > 0 ? (output - originalTo) / deltaTime : 0;
    }
    return output;
}

namespace {
// The curve 6t^5 - 15t^4 + 10t^3 has zero slope and zero curvature at 0 and 1, so neighbouring
// noise cells join without a crease. Fade(0.5) is 0.125 * 4 = 0.5.
float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// Gives the same value in 0..1 for the same lattice point on every call. The arithmetic is
// unsigned so that overflow wraps and negative coordinates are well defined; changing a constant
// changes every noise pattern.
float Hash2(int x, int y) {
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float)((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}
// The hash picks the angle of a unit gradient for this corner, and the result is its dot product
// with the offset from the corner to the sample.
float Grad(int x, int y, float dx, float dy) {
    float a = Hash2(x, y) * 2 * Mathf::PI;
    return std::cos(a) * dx + std::sin(a) * dy;
}
}  // namespace

float Mathf::PerlinNoise(float x, float y) {
    // Floor, not a plain cast, keeps cells continuous below zero: x = -0.3 belongs to cell -1 with
    // fx = 0.7, where a cast would give cell 0 and a negative fx.
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    float fx = x - x0, fy = y - y0;
    float u = Fade(fx), v = Fade(fy);
    float n00 = Grad(x0, y0, fx, fy), n10 = Grad(x0 + 1, y0, fx - 1, fy);
    float n01 = Grad(x0, y0 + 1, fx, fy - 1), n11 = Grad(x0 + 1, y0 + 1, fx - 1, fy - 1);
    float nx0 = n00 + (n10 - n00) * u, nx1 = n01 + (n11 - n01) * u;
    // With unit gradients the blend stays within about -0.7071..0.7071, so the scale and offset
    // map it to 0..1. At whole-number coordinates the nearest corner's offset is zero and the
    // result is exactly 0.5.
    return Clamp01((nx0 + (nx1 - nx0) * v) * 0.7071f + 0.5f);
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
    Vector3 d = target - current;
    float m = d.magnitude();
    // Returning target itself lets callers compare for arrival exactly. The test for zero also
    // covers a negative maxDelta, which would otherwise reach the division with m = 0.
    if (m <= maxDelta || m == 0.0f) return target;
    return current + d / m * maxDelta;
}

// Dividing by the squared length means n need not be a unit vector. A normal of nearly zero length
// describes no plane, so v comes back unchanged.
Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 n) {
    float sq = Dot(n, n);
    if (sq < 1e-12f) return v;
    return v - n * (Dot(v, n) / sq);
}

float Vector3::Angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denom < 1e-15f) return 0;
    // Rounding can push the cosine of parallel vectors slightly past 1, where acos returns NaN;
    // hence the clamp.
    return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

// The sign tells on which side of axis the turn runs. From (1,0,0) to (0,1,0) about (0,0,1) the
// cross product is (0,0,1), so the answer is +90; with the axis reversed it is -90.
float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    float a = Angle(from, to);
    return Dot(axis, Cross(from, to)) < 0 ? -a : a;
}

// Each axis is damped by itself with its own velocity component, so one axis may already have
// landed on the target while the others still move.
Vector3 Vector3::SmoothDamp(Vector3 c, Vector3 t, Vector3& v, float smoothTime, float dt) {
    return {Mathf::SmoothDamp(c.x, t.x, v.x, smoothTime, dt), Mathf::SmoothDamp(c.y, t.y, v.y, smoothTime, dt),
            Mathf::SmoothDamp(c.z, t.z, v.z, smoothTime, dt)};
}

Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
    Vector3 n = axis.normalized();
    // An axis without direction can't define a turn, so it yields no rotation.
    if (n.sqrMagnitude() == 0) return identity();
    float h = angleDeg * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

namespace {
// Half-angle sine and cosine of a turn about one axis, as AngleAxis computes them.
void HalfTurn(float angleDeg, float& s, float& c) {
    const float h = angleDeg * Mathf::Deg2Rad * 0.5f;
    s = std::sin(h);
    c = std::cos(h);
}
}  // namespace

// Applied Z, then X, then Y: q = qy * qx * qz. A zero angle is the identity, which leaves the
// product as it is, so only the turns that are there are built (posing code passes many zeros).
// The first turn built is the product so far: the identity times it gives its own values.
Quaternion Quaternion::Euler(float x, float y, float z) {
    Quaternion q;
    bool turned = false;
    float s, c;
    if (y != 0) {
        HalfTurn(y, s, c);
        q = {0, s, 0, c};
        turned = true;
    }
    if (x != 0) {
        HalfTurn(x, s, c);
        const Quaternion t{s, 0, 0, c};
        // The new turn goes on the right and so acts before those already in q. The order of the
        // three blocks is therefore what fixes the Y * X * Z order that eulerAngles undoes.
        q = turned ? q * t : t;
        turned = true;
    }
    if (z != 0) {
        HalfTurn(z, s, c);
        const Quaternion t{0, 0, s, c};
        q = turned ? q * t : t;
    }
    return q;
}

// Rotates v without building a matrix: with t = 2(u x v), the result is v + w t + u x t. This
// equals a pure rotation for unit quaternions; other lengths distort the vector.
Vector3 Quaternion::operator*(Vector3 v) const {
    Vector3 u{x, y, z};
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * w + Vector3::Cross(u, t);
}

Quaternion Quaternion::normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < 1e-12f) return identity();
    return {x / m, y / m, z / m, w / m};
}

// Reads pitch, yaw and roll out of the matrix terms that Euler's order produces. The angles
// describe the same rotation but need not be the numbers once given to Euler, as several triples
// can mean one rotation.
Vector3 Quaternion::eulerAngles() const {
    // Rotation matrix elements for the Y*X*Z order.
    Quaternion q = normalized();
    float sx = 2.0f * (q.w * q.x - q.y * q.z);
    sx = Mathf::Clamp(sx, -1.0f, 1.0f);
    float ex, ey, ez;
    // Near a pitch of 90 degrees, within about 0.26, yaw and roll turn about the same line and
    // can't be told apart. The whole turn is given to yaw and roll is set to 0.
    if (std::fabs(sx) > 0.99999f) {
        ex = std::copysign(90.0f, sx);
        ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * Mathf::Rad2Deg;
        ez = 0;
    } else {
        ex = std::asin(sx) * Mathf::Rad2Deg;
        ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * Mathf::Rad2Deg;
        ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * Mathf::Rad2Deg;
    }
    // Brings angles into 0..360: fmod keeps the sign, so -30 becomes 330. Values from 359.9999 up
    // become 0, so that rounding noise just below zero doesn't read as almost a full turn.
    auto wrap = [](float a) {
        a = std::fmod(a, 360.0f);
        if (a < 0) a += 360.0f;
        if (a >= 359.9999f) a = 0;
        return a;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

// Builds a right, up and forward basis with +Z along forward, then converts it to a quaternion.
// The up argument is a hint: the final up axis is recomputed to be perpendicular to forward.
Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0) return identity();
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-10f) {
        // forward is parallel to up: pick any perpendicular right.
        r = Vector3::Cross(std::fabs(f.x) < 0.9f ? Vector3::right() : Vector3::forward(), f);
        r = Vector3::Cross(f, r);
    }
    r = r.normalized();
    Vector3 u = Vector3::Cross(f, r);
    // Columns r, u, f form the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by four times the component it computes from the square root. Choosing a
    // large component keeps that divisor away from zero: a half turn about Y has trace -1, takes
    // the m11 branch with s = 4 and gets y = 1, whereas w would be 0.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    float d = Vector3::Dot(a, b);
    if (d > 0.999999f) return identity();
    // For opposite directions the cross product vanishes and 1 + d nears 0, so the general formula
    // has nothing to normalize. Any perpendicular axis serves for a half turn; up replaces right
    // when a lies along right.
    if (d < -0.999999f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The cross product has length sin and w is 1 + cos, which normalizes to the half angle
    // without trigonometry. At 90 degrees both parts are 1 and become 0.7071.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    float cosom = Dot(a, b);
    // A quaternion and its negative are the same rotation. Flipping b makes the blend take the
    // shorter way round.
    if (cosom < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        cosom = -cosom;
    }
    float k0, k1;
    // For nearly equal rotations sin(om) approaches 0 and the division below would lose its
    // precision; linear weights are close enough there.
    if (cosom > 0.9995f) {
        k0 = 1 - t;
        k1 = t;
    } else {
        float om = std::acos(cosom), so = std::sin(om);
        k0 = std::sin((1 - t) * om) / so;
        k1 = std::sin(t * om) / so;
    }
    return Quaternion{a.x * k0 + b.x * k1, a.y * k0 + b.y * k1, a.z * k0 + b.z * k1, a.w * k0 + b.w * k1}.normalized();
}

// Blends along the straight line and normalizes, which is cheaper than Slerp and has the same end
// points, but the turning speed varies along the way.
Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
    // Differences below roughly 0.16 degrees count as exactly 0. RotateTowards relies on this to
    // finish on its goal and to avoid dividing by a zero angle.
    return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // The fraction of the remaining turn: with 90 degrees left and a limit of 30, t is 1/3.
    return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

namespace {
// The rotated scaled axes r * (s.x, 0, 0), r * (0, s.y, 0) and r * (0, 0, s.z), as the
// quaternion's vector rotation computes them, with the products by the zero components left
// out: they add nothing, and every transform's world matrix is built here.
void RotatedAxes(Quaternion r, Vector3 s, Vector3& cx, Vector3& cy, Vector3& cz) {
    const float x = r.x, y = r.y, z = r.z, w = r.w;
    {
        // tA and tB are the two nonzero components of 2(u x v) for a vector along this axis. The
        // two blocks below do the same for Y and Z, so a change to the rotation formula has to be
        // made in all three and in operator*.
        const float a = s.x, tA = (z * a) * 2.0f, tB = -(y * a) * 2.0f;
        cx = {a + (y * tB - z * tA), tA * w - x * tB, tB * w + x * tA};
    }
    {
        const float b = s.y, tA = -(z * b) * 2.0f, tB = (x * b) * 2.0f;
        cy = {tA * w + y * tB, b + (z * tA - x * tB), tB * w - y * tA};
    }
    {
        const float c = s.z, tA = (y * c) * 2.0f, tB = -(x * c) * 2.0f;
        cz = {tA * w - z * tB, tB * w + z * tA, c + (x * tB - y * tA)};
    }
}
}  // namespace

// Scales first, then rotates, then translates: the columns are the rotated, scaled axes followed
// by the position.
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion r, Vector3 s) {
    Matrix4x4 m;
    Vector3 cx, cy, cz;
    RotatedAxes(r, s, cx, cy, cz);
    m.m[0] = cx.x; m.m[1] = cx.y; m.m[2] = cx.z; m.m[3] = 0;
    m.m[4] = cy.x; m.m[5] = cy.y; m.m[6] = cy.z; m.m[7] = 0;
    m.m[8] = cz.x; m.m[9] = cz.y; m.m[10] = cz.z; m.m[11] = 0;
    m.m[12] = t.x; m.m[13] = t.y; m.m[14] = t.z; m.m[15] = 1;
    return m;
}

// Camera space looks down +Z (left-handed); clip space is GL's, depth -1..1.
Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float n, float f) {
    Matrix4x4 m;
    float y = 1.0f / std::tan(fovDeg * Mathf::Deg2Rad * 0.5f);
    // The default matrix has to be cleared because element (3, 3) must be 0 here; Ortho, by
    // contrast, leaves that element at its default.
    for (float& v : m.m) v = 0;
    m.at(0, 0) = y / aspect;
    m.at(1, 1) = y;
    // These two terms send the near plane to -1 and the far plane to 1 after the division by w,
    // which the 1 in row 3 makes equal to z. With n = 1 and f = 3 they are 2 and -3: z = 1 gives
    // -1, z = 3 gives 3 / 3 = 1.
    m.at(2, 2) = (f + n) / (f - n);
    m.at(2, 3) = -2.0f * f * n / (f - n);
    m.at(3, 2) = 1.0f;
    return m;
}

// Maps the box linearly to -1..1 on each axis: with l = 0 and r = 800, x = 0 goes to -1 and x =
// 800 to 1. Equal bounds on an axis would divide by zero.
Matrix4x4 Matrix4x4::Ortho(float l, float r, float b, float t, float n, float f) {
    Matrix4x4 m;
    m.at(0, 0) = 2 / (r - l);
    m.at(1, 1) = 2 / (t - b);
    m.at(2, 2) = 2 / (f - n);
    m.at(0, 3) = -(r + l) / (r - l);
    m.at(1, 3) = -(t + b) / (t - b);
    m.at(2, 3) = -(f + n) / (f - n);
    return m;
}

Matrix4x4 Matrix4x4::View(Vector3 eye, Quaternion rotation) {
    Quaternion inv = Quaternion::Inverse(rotation.normalized());
    Matrix4x4 r = TRS(Vector3::zero(), inv, Vector3::one());
    // The inverse of a camera pose undoes the translation first, so the offset is the negated eye
    // turned by the inverse rotation. The eye itself thus maps to the origin.
    Vector3 t = inv * (-eye);
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(r, k) * o.at(k, c);
            out.at(r, c) = s;
        }
    return out;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
    float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
    float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
    float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    // Keeps the division defined for points whose w vanishes, such as those level with the eye
    // under Perspective.
    if (std::fabs(w) < 1e-12f) w = 1e-12f;
    return {x / w, y / w, z / w};
}

// Ignores the bottom row and skips the division, which fits matrices from TRS and View but not
// projected ones.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

// Leaves out the translation, as a direction has no place; rotation and scale still apply, so the
// length can change.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z, at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

// Inverts by cofactors: inv receives the transposed cofactor matrix, whose first column also
// yields the determinant, and the whole is divided by it.
Matrix4x4 Matrix4x4::inverse() const {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 out;
    // A matrix that can't be inverted gives back a default matrix and no error. Besides a zero
    // scale on an axis, a very small one ends up here too: a uniform scale of 1e-7 has a
    // determinant of 1e-21.
    if (std::fabs(det) < 1e-20f) return out;
    det = 1.0f / det;
    for (int i = 0; i < 16; ++i) out.m[i] = inv[i] * det;
    return out;
}
