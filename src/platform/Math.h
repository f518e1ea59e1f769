// Vectors, rotations, colours and the scalar helpers used across the game.
// Conventions: left-handed, +Y up, +Z forward; angles in degrees; Euler order Z, then X, then Y.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

/// Scalar helpers.
struct Mathf {
    static constexpr float PI = 3.14159265358979323846f;   ///< pi
    static constexpr float Deg2Rad = PI / 180.0f;          ///< degrees to radians factor
    static constexpr float Rad2Deg = 180.0f / PI;          ///< radians to degrees factor
    static constexpr float Epsilon = 1e-6f;                ///< tolerance for near-zero tests
    static constexpr float Infinity = INFINITY;            ///< positive infinity
    /// Clamp v into [lo, hi].
    static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
    /// Clamp an int into [lo, hi].
    static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
    /// Clamp v into [0, 1].
    static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
    /// Linear interpolation with t clamped to [0, 1].
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    /// Linear interpolation without clamping t.
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    /// Where v lies between a and b, clamped to [0, 1].
    static float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
    /// Shortest signed difference between two angles in degrees, in (-180, 180].
    static float DeltaAngle(float current, float target) {
        float d = std::fmod(target - current, 360.0f);
        if (d > 180.0f) d -= 360.0f;
        if (d <= -180.0f) d += 360.0f;
        return d;
    }
    /// Interpolates angles the short way round.
    static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
    /// Moves current toward target by at most maxDelta.
    static float MoveTowards(float current, float target, float maxDelta) {
        if (std::fabs(target - current) <= maxDelta) return target;
        return current + (target > current ? maxDelta : -maxDelta);
    }
    /// Moves an angle toward target by at most maxDelta degrees, the short way round.
    static float MoveTowardsAngle(float current, float target, float maxDelta) {
        float d = DeltaAngle(current, target);
        if (-maxDelta < d && d < maxDelta) return target;
        return MoveTowards(current, current + d, maxDelta);
    }
    /// Hermite smooth step of t between from and to.
    static float SmoothStep(float from, float to, float t) {
        t = Clamp01(t);
        t = t * t * (3.0f - 2.0f * t);
        return from + (to - from) * t;
    }
    /// Critically damped spring toward target; velocity is kept between calls.
    static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                            float maxSpeed = INFINITY);
    /// Ping-pongs t between 0 and length.
    static float PingPong(float t, float length) {
        if (length <= 0) return 0;
        float m = std::fmod(std::fabs(t), length * 2.0f);
        return length - std::fabs(m - length);
    }
    /// Wraps t into [0, length).
    static float Repeat(float t, float length) {
        if (length <= 0) return 0;
        return Clamp(t - std::floor(t / length) * length, 0.0f, length);
    }
    /// True when a and b differ by no more than a small relative tolerance.
    static bool Approximately(float a, float b) {
        return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f * 8);
    }
    /// Sign of v: 1 for v >= 0, else -1.
    static float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }
    /// Absolute value.
    static float Abs(float v) { return std::fabs(v); }
    /// Smaller of a and b.
    static float Min(float a, float b) { return a < b ? a : b; }
    /// Larger of a and b.
    static float Max(float a, float b) { return a > b ? a : b; }
    /// Square root.
    static float Sqrt(float v) { return std::sqrt(v); }
    /// Sine of radians.
    static float Sin(float r) { return std::sin(r); }
    /// Cosine of radians.
    static float Cos(float r) { return std::cos(r); }
    /// Rounds to the nearest integer.
    static int RoundToInt(float v) { return (int)std::lround(v); }
    /// Rounds down to an integer.
    static int FloorToInt(float v) { return (int)std::floor(v); }
    /// Rounds up to an integer.
    static int CeilToInt(float v) { return (int)std::ceil(v); }
    /// Smooth pseudo-random noise in [0, 1] for 2D coordinates.
    static float PerlinNoise(float x, float y);
};

/// A 2D vector (screen positions, UI sizes, touch deltas).
struct Vector2 {
    float x = 0, y = 0;  ///< components
    constexpr Vector2() = default;
    /// Builds from components.
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    /// Zero vector.
    static constexpr Vector2 zero() { return {0, 0}; }
    /// (1, 1).
    static constexpr Vector2 one() { return {1, 1}; }
    /// Length.
    float magnitude() const { return std::sqrt(x * x + y * y); }
    /// Squared length.
    float sqrMagnitude() const { return x * x + y * y; }
    /// Unit vector in the same direction, or zero.
    Vector2 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? Vector2{x / m, y / m} : Vector2{};
    }
    /// Dot product.
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    /// Distance between points.
    static float Distance(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}.magnitude(); }
    /// Clamped linear interpolation.
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        t = Mathf::Clamp01(t);
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }  ///< sum
    Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }  ///< difference
    Vector2 operator-() const { return {-x, -y}; }                     ///< negation
    Vector2 operator*(float s) const { return {x * s, y * s}; }        ///< scale
    Vector2 operator/(float s) const { return {x / s, y / s}; }        ///< divide
    Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }  ///< add in place
    Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }  ///< subtract in place
    Vector2& operator*=(float s) { x *= s; y *= s; return *this; }        ///< scale in place
    bool operator==(const Vector2& o) const = default;                    ///< exact equality
};
/// Scalar times vector.
inline Vector2 operator*(float s, Vector2 v) { return v * s; }

/// A 3D vector (positions, directions, scales).
struct Vector3 {
    float x = 0, y = 0, z = 0;  ///< components
    constexpr Vector3() = default;
    /// Builds from components.
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    /// Builds from a 2D vector with z = 0.
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}
    static constexpr Vector3 zero() { return {0, 0, 0}; }     ///< (0,0,0)
    static constexpr Vector3 one() { return {1, 1, 1}; }      ///< (1,1,1)
    static constexpr Vector3 up() { return {0, 1, 0}; }       ///< +Y
    static constexpr Vector3 down() { return {0, -1, 0}; }    ///< -Y
    static constexpr Vector3 forward() { return {0, 0, 1}; }  ///< +Z
    static constexpr Vector3 back() { return {0, 0, -1}; }    ///< -Z
    static constexpr Vector3 right() { return {1, 0, 0}; }    ///< +X
    static constexpr Vector3 left() { return {-1, 0, 0}; }    ///< -X
    /// Length.
    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    /// Squared length.
    float sqrMagnitude() const { return x * x + y * y + z * z; }
    /// Unit vector in the same direction, or zero for a near-zero vector.
    Vector3 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? Vector3{x / m, y / m, z / m} : Vector3{};
    }
    /// Normalises in place.
    void Normalize() { *this = normalized(); }
    /// Component access by index 0..2.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    /// Dot product.
    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    /// Cross product (left-handed: Cross(right, up) = forward).
    static Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    /// Distance between points.
    static float Distance(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}.magnitude(); }
    /// Clamped linear interpolation.
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    /// Unclamped linear interpolation.
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    /// Moves current toward target by at most maxDelta.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta);
    /// Component-wise product.
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    /// Projection of v onto the plane with the given normal.
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 normal);
    /// Unsigned angle between two vectors in degrees.
    static float Angle(Vector3 from, Vector3 to);
    /// Signed angle from `from` to `to` around `axis`, in degrees.
    static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
    /// Component-wise minimum.
    static Vector3 Min(Vector3 a, Vector3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
    /// Component-wise maximum.
    static Vector3 Max(Vector3 a, Vector3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }
    /// Critically damped spring toward target; velocity is kept between calls.
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float deltaTime);
    Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }  ///< sum
    Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }  ///< difference
    Vector3 operator-() const { return {-x, -y, -z}; }                         ///< negation
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }         ///< scale
    Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }         ///< divide
    Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }  ///< add in place
    Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }  ///< subtract in place
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }          ///< scale in place
    Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }          ///< divide in place
    bool operator==(const Vector3& o) const = default;                              ///< exact equality
};
/// Scalar times vector.
inline Vector3 operator*(float s, Vector3 v) { return v * s; }

/// A 4D vector (shader parameters, homogeneous points).
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;  ///< components
    constexpr Vector4() = default;
    /// Builds from components.
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const Vector4& o) const = default;  ///< exact equality
};

/// A unit quaternion rotation.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;  ///< components
    constexpr Quaternion() = default;
    /// Builds from raw components (not normalised).
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    /// The identity rotation.
    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    /// Rotation from Euler angles in degrees (applied Z, then X, then Y).
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    /// Rotation from Euler angles in degrees.
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    /// Rotation of angle degrees around axis.
    static Quaternion AngleAxis(float angleDeg, Vector3 axis);
    /// Rotation whose forward is `forward` and whose up is as close to `up` as possible.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    /// Rotation that takes direction `from` to direction `to`.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    /// Spherical interpolation, t clamped to [0, 1].
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    /// Normalised linear interpolation, t clamped to [0, 1].
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    /// Rotates from toward to by at most maxDegrees.
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
    /// The inverse rotation.
    static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
    /// Angle in degrees between two rotations.
    static float Angle(Quaternion a, Quaternion b);
    /// Dot product of the components.
    static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    /// Euler angles in degrees, each in [0, 360).
    Vector3 eulerAngles() const;
    /// Unit-length copy.
    Quaternion normalized() const;
    /// Composition: first o, then this.
    Quaternion operator*(Quaternion o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
                w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    /// Rotates a vector.
    Vector3 operator*(Vector3 v) const;
    bool operator==(const Quaternion& o) const = default;  ///< exact equality
};

/// An RGBA colour with components in [0, 1].
struct Color {
    float r = 0, g = 0, b = 0, a = 1;  ///< components
    constexpr Color() = default;
    /// Builds from components.
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static constexpr Color white() { return {1, 1, 1, 1}; }    ///< opaque white
    static constexpr Color black() { return {0, 0, 0, 1}; }    ///< opaque black
    static constexpr Color clear() { return {0, 0, 0, 0}; }    ///< transparent black
    static constexpr Color red() { return {1, 0, 0, 1}; }      ///< opaque red
    static constexpr Color green() { return {0, 1, 0, 1}; }    ///< opaque green
    static constexpr Color blue() { return {0, 0, 1, 1}; }     ///< opaque blue
    static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }  ///< opaque yellow
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }    ///< opaque grey
    /// Clamped linear interpolation.
    static Color Lerp(Color a, Color b, float t) {
        t = Mathf::Clamp01(t);
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    /// Component-wise product (tinting).
    Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    /// Scales every component.
    Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    bool operator==(const Color& o) const = default;  ///< exact equality
};

/// Column-major 4x4 matrix for transforms and projections.
struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  ///< column-major elements
    /// The identity matrix.
    static Matrix4x4 identity() { return {}; }
    /// Translation, rotation, scale.
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    /// Left-handed perspective projection (fov in degrees, vertical) to GL clip space.
    static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
    /// Left-handed orthographic projection to GL clip space.
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    /// View matrix of a camera at eye with the given rotation.
    static Matrix4x4 View(Vector3 eye, Quaternion rotation);
    /// Element at row r, column c.
    float& at(int r, int c) { return m[c * 4 + r]; }
    /// Element at row r, column c.
    float at(int r, int c) const { return m[c * 4 + r]; }
    /// Matrix product.
    Matrix4x4 operator*(const Matrix4x4& o) const;
    /// Transforms a point (w = 1, with perspective divide).
    Vector3 MultiplyPoint(Vector3 p) const;
    /// Transforms a point ignoring projection (w = 1).
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    /// Transforms a direction (w = 0).
    Vector3 MultiplyVector(Vector3 v) const;
    /// General inverse (identity when singular).
    Matrix4x4 inverse() const;
};

/// A ray with an origin and a unit direction.
struct Ray {
    Vector3 origin;     ///< start point
    Vector3 direction;  ///< unit direction
    /// The point at distance d along the ray.
    Vector3 GetPoint(float d) const { return origin + direction * d; }
};

/// An axis-aligned box.
struct Bounds {
    Vector3 center;   ///< centre
    Vector3 extents;  ///< half size
    /// Smallest corner.
    Vector3 min() const { return center - extents; }
    /// Largest corner.
    Vector3 max() const { return center + extents; }
    /// Full size.
    Vector3 size() const { return extents * 2.0f; }
    /// Grows the box to hold p.
    void Encapsulate(Vector3 p) {
        Vector3 lo = Vector3::Min(min(), p), hi = Vector3::Max(max(), p);
        center = (lo + hi) * 0.5f;
        extents = (hi - lo) * 0.5f;
    }
    /// True when p lies inside or on the box.
    bool Contains(Vector3 p) const {
        Vector3 lo = min(), hi = max();
        return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
    }
};

/// A screen or UI rectangle (x, y is the lower-left corner).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  ///< position and size
    /// True when p lies inside.
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool operator==(const Rect& o) const = default;  ///< exact equality
};
