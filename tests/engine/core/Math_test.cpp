/*
 * Checks the rotation, matrix and random helpers against results reached another way, such as a
 * round trip, a product of single-axis turns or a known direction. The tests on zero angles and on
 * TRS compare with ==, while the other geometry tests allow a small error. Tests that draw random
 * numbers set the seed first, so a failure repeats.
 */
#include <gtest/gtest.h>

#include "platform/Math.h"
#include "platform/Random.h"

namespace {
// Measures the angle between the two instead of comparing components, because q and -q are the
// same rotation.
void ExpectSameRotation(Quaternion a, Quaternion b, const char* what) {
    EXPECT_LT(Quaternion::Angle(a, b), 0.05f) << what;
}

TEST(MathTest, EulerRoundTripsThroughEulerAngles) {
    Random::InitState(7);
    for (int i = 0; i < 500; ++i) {
        // Pitch stops short of 90 degrees, where yaw and roll turn about the same axis and the
        // angles are no longer unique.
        Vector3 e{Random::Range(-89.0f, 89.0f), Random::Range(-180.0f, 180.0f), Random::Range(-180.0f, 180.0f)};
        Quaternion q = Quaternion::Euler(e);
        ExpectSameRotation(Quaternion::Euler(q.eulerAngles()), q, "round trip");
    }
}

TEST(MathTest, EulerOrderIsZThenXThenY) {
    // Yaw 90 turns forward to +X; pitch 90 turns forward to -Y (nose down).
    Vector3 f = Quaternion::Euler(0, 90, 0) * Vector3::forward();
    EXPECT_NEAR(f.x, 1, 1e-5);
    Vector3 d = Quaternion::Euler(90, 0, 0) * Vector3::forward();
    EXPECT_NEAR(d.y, -1, 1e-5);
    // Three different angles, none of them zero, so composing them in another order would give
    // another rotation.
    Quaternion q = Quaternion::Euler(30, 40, 50);
    // The rightmost factor acts first: 50 about Z, then 30 about X, then 40 about Y.
    Quaternion manual = Quaternion::AngleAxis(40, Vector3::up()) * Quaternion::AngleAxis(30, Vector3::right()) *
                        Quaternion::AngleAxis(50, Vector3::forward());
    ExpectSameRotation(q, manual, "composition");
}

TEST(MathTest, EulerWithZeroAnglesIsTheSameCompositionExactly) {
    // A pose is built from many angles of zero; those turns are the identity and must leave the
    // product exactly as the three full turns give it, so poses stay bit for bit the same.
    const Vector3 cases[] = {{0, 0, 0},   {-15, 0, 0},  {0, 6, 0},     {0, 0, -4},   {-82, -12, 0},
                             {-2, 0, -4}, {0, 8, 3},    {-88, 0, 0.5f}, {30, 40, 50}, {1e-30f, 0, -1e-30f},
                             {200, 0, 0}, {0, 0, -270},  {-190, 0, 5},  {0, 250, 0}, {0, 0, 1e-30f}};
    // The value 1e-30 is tiny but not zero, so it tests the edge of any shortcut for zero. At 200
    // degrees the half angle is 100, whose cosine is negative, so a flipped sign would show.
    for (const Vector3& e : cases) {
        const Quaternion full = Quaternion::AngleAxis(e.y, Vector3::up()) * Quaternion::AngleAxis(e.x, Vector3::right()) *
                                Quaternion::AngleAxis(e.z, Vector3::forward());
        const Quaternion q = Quaternion::Euler(e);
        EXPECT_TRUE(q == full) << e.x << " " << e.y << " " << e.z << ": " << q.x << " " << q.y << " " << q.z << " "
                               << q.w << " against " << full.x << " " << full.y << " " << full.z << " " << full.w;
    }
}

// Every world pose goes through TRS: it must give exactly the rotated scaled axes.
TEST(MathTest, TrsIsExactlyTheRotatedScaledAxes) {
    // The last rotation is not of unit length (its squares add up to 0.9), so the match must not
    // depend on normalized input.
    const Quaternion rotations[] = {Quaternion::identity(), Quaternion::Euler(-15, 0, 0), Quaternion::Euler(30, 40, 50),
                                    Quaternion::Euler(-88, 170, 3), Quaternion{0.1f, -0.7f, 0.2f, 0.6f}};
    // Includes a mirrored and a flattened axis.
    const Vector3 scales[] = {{1, 1, 1}, {2, 3, 4}, {0.25f, -1, 1}, {0, 1, 1e-3f}};
    for (const Quaternion& q : rotations)
        for (const Vector3& s : scales) {
            const Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, q, s);
            const Vector3 axes[3] = {q * Vector3{s.x, 0, 0}, q * Vector3{0, s.y, 0}, q * Vector3{0, 0, s.z}};
            // Arguments of at() are row, then column: columns 0 to 2 hold the axes and column 3
            // the position.
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(m.at(0, c) == axes[c].x && m.at(1, c) == axes[c].y && m.at(2, c) == axes[c].z &&
                            m.at(3, c) == 0)
                    << "axis " << c << " of " << q.x << " " << q.y << " " << q.z << " " << q.w << " scaled " << s.x
                    << " " << s.y << " " << s.z;
            EXPECT_TRUE(m.at(0, 3) == 1 && m.at(1, 3) == 2 && m.at(2, 3) == 3 && m.at(3, 3) == 1);
        }
}

TEST(MathTest, LookRotationFacesTheDirection) {
    // Straight up and down are parallel to the usual up vector, which leaves no sideways direction
    // to derive from it.
    for (Vector3 dir : {Vector3{1, 0, 0}, Vector3{0, 0, -1}, Vector3{1, 1, 1}, Vector3{0, 1, 0}, Vector3{0, -1, 0}}) {
        Quaternion q = Quaternion::LookRotation(dir);
        Vector3 f = q * Vector3::forward();
        Vector3 n = dir.normalized();
        EXPECT_NEAR(Vector3::Dot(f, n), 1.0f, 1e-4) << dir.x << "," << dir.y << "," << dir.z;
    }
}

TEST(MathTest, SlerpAndMatrixInverse) {
    Quaternion a = Quaternion::Euler(0, 0, 0), b = Quaternion::Euler(0, 90, 0);
    ExpectSameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0), "halfway");
    // With unequal scales, transposing the rotation part would not invert the matrix.
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
    Vector3 p{0.5f, -2, 7};
    Vector3 back = m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p));
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
    EXPECT_NEAR(back.z, p.z, 1e-4);
}

TEST(MathTest, RandomRangeRules) {
    Random::InitState(3);
    bool sawLow = false, sawHigh = false;
    // With three possible values, 20000 draws make missing 2 or 4 by chance practically
    // impossible.
    for (int i = 0; i < 20000; ++i) {
        int v = Random::Range(2, 5);
        ASSERT_GE(v, 2);
        ASSERT_LE(v, 4) << "the upper bound is exclusive for integers";
        float f = Random::Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
        sawLow |= v == 2;
        sawHigh |= v == 4;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(7, 3), 7) << "b <= a yields a";
    // The same seed must give the same first draw; a range of a million makes a chance match
    // unlikely.
    Random::InitState(42);
    int a = Random::Range(0, 1000000);
    Random::InitState(42);
    EXPECT_EQ(Random::Range(0, 1000000), a);
}
}  // namespace
