// The town's small utilities: the straight mover, the timed self-removal, the face-the-target
// turner and the patrolling enemy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/Animation.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "support/EngineTest.h"
#include "town/Dest.h"
#include "town/Enemy.h"
#include "town/LookAt.h"
#include "town/Move.h"

namespace {

// ---- the straight mover ----

TEST_F(EngineTest, MoveFliesAlongItsOwnForwardAndIsRemovedAfterThreeAndAHalfSeconds) {
    // The yaw of 90 degrees turns forward from +z to +x, so motion along the world's z instead of
    // the object's own would show up in p.z.
    LoadSceneText(R"({"objects": [{"name": "Shot", "position": [1, 2, 3], "rotation": [0, 90, 0],
        "components": [{"type": "Move", "fields": {"SpeedMove": 4}}]}]})");
    GameObject* shot = GameObject::Find("Shot");
    ASSERT_NE(shot, nullptr);
    StepSeconds(1.0);
    const Vector3 p = shot->transform()->position();
    EXPECT_NEAR(p.x, 1 + 4.0f, 0.1f) << "turned to face east, it flies east";
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    EXPECT_NEAR(p.z, 3.0f, 1e-3f);
    // Slow motion slows the flight and stretches the lifetime alike.
    Time::SetTimeScale(0.5f);
    // One second at half scale is 0.5 s of game time: 0.5 x 4 = 2 units more, and 1.5 s of the
    // lifetime used.
    StepSeconds(1.0);
    EXPECT_NEAR(shot->transform()->position().x, 1 + 4.0f + 2.0f, 0.1f);
    Time::SetTimeScale(1.0f);
    StepSeconds(1.9);  // 3.4 s of game time
    // Looked up by name again rather than through shot, which must not be used once the object has
    // been removed.
    EXPECT_NE(GameObject::Find("Shot"), nullptr);
    // Brings the game time to 3.6 s, just past the lifetime of 3.5 s.
    StepSeconds(0.2);
    EXPECT_EQ(GameObject::Find("Shot"), nullptr) << "removed wherever it has got to";
}

// ---- timed self-removal ----

struct DestCase {
    const char* what;
    // Selects the lifetime: true gives the short one of 0.3 s, false the long one of 1 s.
    bool Sholy;
    // The expected lifetime in seconds. It is not written to the scene; the test just brackets it.
    double lifetime;
};

class DestTest : public EngineTest, public ::testing::WithParamInterface<DestCase> {};

TEST_P(DestTest, RemovesItsObjectAfterItsLifetime) {
    const DestCase& c = GetParam();
    LoadSceneText(
        std::string(R"({"objects": [{"name": "Puff", "components": [{"type": "Dest", "fields": {"Sholy": )") +
        (c.Sholy ? "true" : "false") + "}}]}]}");
    // Checks 0.05 s to either side of the lifetime: for the short case the object is there at 0.25
    // s and gone at 0.35 s.
    StepSeconds(c.lifetime - 0.05);
    EXPECT_NE(GameObject::Find("Puff"), nullptr);
    StepSeconds(0.1);
    EXPECT_EQ(GameObject::Find("Puff"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, DestTest,
                         ::testing::Values(DestCase{"Short", true, 0.3}, DestCase{"Long", false, 1.0}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- face the target ----

TEST_F(EngineTest, LookAtKeepsFacingItsTargetUprightAndLeavesItAloneWithoutOne) {
    // Target stands 5 units up, so Guard has to pitch as well as turn. Idle has no target and a
    // yaw of 30 degrees that must survive.
    LoadSceneText(R"({"objects": [
        {"name": "Target", "id": "t", "position": [10, 5, 0]},
        {"name": "Guard", "position": [0, 0, 0], "components": [{"type": "LookAt", "fields": {"_Transform": "#t"}}]},
        {"name": "Idle", "position": [0, 0, 0], "rotation": [0, 30, 0], "components": [{"type": "LookAt"}]}]})");
    Transform* guard = GameObject::Find("Guard")->transform();
    Transform* target = GameObject::Find("Target")->transform();
    Step(1);
    // A dot product of 1 between unit vectors means the same direction. That alone would allow any
    // roll, so the right vector must also be level and up must point upwards.
    auto facesTarget = [&] {
        const Vector3 want = (target->position() - guard->position()).normalized();
        EXPECT_NEAR(Vector3::Dot(guard->forward(), want), 1.0f, 1e-4f);
        EXPECT_NEAR(guard->right().y, 0.0f, 1e-4f) << "no roll: the world's up is up";
        EXPECT_GT(guard->up().y, 0.0f);
    };
    facesTarget();
    // The new place is below the guard and on its other side, so a facing worked out just once at
    // the start would fail the second check.
    target->SetPosition({-3, -2, 7});
    Step(1);
    facesTarget();
    const Quaternion idle = GameObject::Find("Idle")->transform()->rotation();
    EXPECT_LT(Quaternion::Angle(idle, Quaternion::Euler(0, 30, 0)), 1e-3f);
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

// ---- the patrolling enemy ----

const char* kEnemyGround = R"({"name": "Ground", "position": [0, -0.5, 0], "scale": [400, 1, 400],
    "components": [{"type": "BoxCollider"}]})";

// fields is the inside of the Enemy's JSON fields and may be empty to keep the defaults. Without
// the controller the object has no collider either, as nothing else here adds one.
std::string EnemyObject(const std::string& name, Vector3 at, const std::string& fields,
                        bool withController = true) {
    // Three %g numbers of at most 12 or so characters fit easily in 96. %g keeps six significant
    // digits, so positions are rounded to that.
    char pos[96];
    std::snprintf(pos, sizeof pos, "[%g, %g, %g]", at.x, at.y, at.z);
    return R"({"name": ")" + name + R"(", "position": )" + pos + R"(, "components": [)" +
           (withController ? R"({"type": "CharacterController", "fields": {"center": [0, 1, 0]}}, )" : "") +
           R"({"type": "ClipPlayer", "fields": {"clips": [{"name": "Run", "loop": true}, {"name": "Idle", "loop": true}],
                                                "playAutomatically": false}},
              {"type": "Enemy", "fields": {)" +
           fields + "}}]}";
}

TEST_F(EngineTest, EnemyDecidesInItsFirstFrameWithinThePatrolSquareAroundTheWorldOrigin) {
    Random::InitState(7);
    LoadSceneText(std::string(R"({"objects": [)") + kEnemyGround + ", " +
                  EnemyObject("Guard", {150, 0, 150}, "") + "]}");
    auto* e = Object::FindObjectOfType<Enemy>();
    ASSERT_NE(e, nullptr);
    // A think time of zero is what makes the enemy decide in its very first frame.
    EXPECT_FLOAT_EQ(e->timeToThink(), 0.0f);
    Step(1);
    EXPECT_GE(e->timeToThink(), 1.0f);
    EXPECT_LE(e->timeToThink(), 10.0f);
    // Decisions from then on: every 1 to 10 s, targets within ±200 of the origin (not of the
    // guard, who stands near the square's corner), about half of them to stand.
    int decisions = 0, stands = 0;
    double lastDecision = Time::timeAsDouble();
    float left = e->timeToThink();
    // The cap is 108000 frames of 0.05 s, or 5400 s of game time. Waits average about 5.5 s, so
    // 200 decisions need roughly 1100 s; the cap just keeps a stuck enemy from looping forever.
    for (int frame = 0; frame < 60 * 60 * 30 && decisions < 200; ++frame) {
        Step(1, 0.05);
        // The count runs down between decisions, so a rise marks a new one: a fresh wait is at
        // least 1 s, more than an expired count has left.
        if (e->timeToThink() <= left) {
            left = e->timeToThink();
            continue;
        }
        const double gap = Time::timeAsDouble() - lastDecision;
        EXPECT_GE(gap, 1.0 - 1e-3);
        // A decision falls on a frame, so it can come up to one step of 0.05 s after the wait has
        // run out.
        EXPECT_LE(gap, 10.0 + 0.05 + 1e-3);
        lastDecision = Time::timeAsDouble();
        left = e->timeToThink();
        ++decisions;
        // A square centred on the guard at 150 would reach out to 350, so this bound tells the two
        // centres apart.
        EXPECT_LE(std::fabs(e->targetPosition.x), 200.0f);
        EXPECT_LE(std::fabs(e->targetPosition.z), 200.0f);
        ASSERT_TRUE(e->currentState() == Enemy::kGoToTarget || e->currentState() == Enemy::kStand);
        if (e->currentState() == Enemy::kStand) ++stands;
    }
    ASSERT_GE(decisions, 150);
    // For 200 even draws the standard deviation of the share is about 0.035, so 0.15 leaves more
    // than four of them.
    EXPECT_NEAR(double(stands) / decisions, 0.5, 0.15);
}

TEST_F(EngineTest, EnemyRunsAtItsTargetOrStandsAsDecided) {
    // A patrol square of zero size puts every target on the origin; a long think keeps the
    // first decision for the whole test. Eight guards round the origin draw their states.
    Random::InitState(11);
    std::string objects = kEnemyGround;
    const float R = 12;
    // Places the guards 45 degrees apart on a circle of radius 12, so their way to the origin
    // differs and a fixed facing could not pass for all.
    for (int i = 0; i < 8; ++i) {
        const float a = i * Mathf::PI / 4;
        objects += ", " + EnemyObject("Guard" + std::to_string(i), {R * std::cos(a), 0.05f, R * std::sin(a)},
                                      R"("PatolDistance": 0, "AiDelayMin": 100, "AiDelayMax": 100)");
    }
    LoadSceneText(R"({"objects": [)" + objects + "]}");
    auto guards = Object::FindObjectsOfType<Enemy>();
    ASSERT_EQ(guards.size(), 8u);
    std::vector<Vector3> start;
    // Taken before any frame has run, so the distances below count the whole movement.
    for (Enemy* e : guards) start.push_back(e->transform()->position());
    StepSeconds(1.5);
    int runners = 0, standers = 0;
    for (size_t i = 0; i < guards.size(); ++i) {
        Enemy* e = guards[i];
        const Vector3 p = e->transform()->position();
        const float before = Vector2::Distance({start[i].x, start[i].z}, {0, 0});
        const float now = Vector2::Distance({p.x, p.z}, {0, 0});
        // Facing turns to the target either way.
        const Vector3 toOrigin = Vector3(-p.x, 0, -p.z).normalized();
        // 0.95 is the cosine of about 18 degrees, which leaves room for a turn that is still
        // settling.
        EXPECT_GT(Vector3::Dot(e->transform()->forward(), toOrigin), 0.95f) << e->name();
        auto* clips = e->GetComponent<ClipPlayer>();
        if (e->currentState() == Enemy::kGoToTarget) {
            ++runners;
            EXPECT_LT(now, before - 2.0f) << e->name() << " runs at its target";
            EXPECT_TRUE(clips->IsPlaying("Run")) << e->name();
        } else {
            ++standers;
            EXPECT_NEAR(now, before, 0.05f) << e->name() << " stands";
            // y is left out because the fall moves a standing enemy too.
            EXPECT_EQ(e->currentMoveDirection().x, 0.0f);
            EXPECT_EQ(e->currentMoveDirection().z, 0.0f);
            EXPECT_TRUE(clips->IsPlaying("Idle")) << e->name();
        }
    }
    // Each kind of decision is checked in its own branch above, so a seed that drew one kind for
    // all eight would leave the other untested.
    ASSERT_GT(runners, 0) << "this seed must give both kinds of decision";
    ASSERT_GT(standers, 0) << "this seed must give both kinds of decision";
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

TEST_F(EngineTest, EnemyFallsWithItsGravityAndKeepsItsFallSpeedOnceGrounded) {
    Random::InitState(3);
    // Standing decisions only (AiDelay long, and standing leaves only the fall to move it):
    // the drop is the fall alone.
    LoadSceneText(std::string(R"({"objects": [)") + kEnemyGround + ", " +
                  EnemyObject("Faller", {0, 20, 0}, R"("GravityMult": 0.5, "Speed": 1, "PatolDistance": 0,
                                                      "AiDelayMin": 100, "AiDelayMax": 100)") +
                  "]}");
    auto* e = Object::FindObjectOfType<Enemy>();
    ASSERT_NE(e, nullptr);
    // One frame gets the fall going, so the speed and time taken below are a baseline in the air.
    Step(1, 0.02);
    EXPECT_FALSE(e->grounded());
    const double t0 = Time::timeAsDouble();
    const float v0 = e->fallVelocity();
    // Ten steps of 0.02 s are 0.2 s, so the fall speed should change by -45 x 0.2 = -9.
    Step(10, 0.02);
    // -90 x GravityMult per second while airborne.
    EXPECT_NEAR(e->fallVelocity() - v0, -45.0f * float(Time::timeAsDouble() - t0), 0.01f);
    EXPECT_LT(e->transform()->position().y, 20.0f);
    // At 45 units/s² a drop of 20 takes about 0.94 s (the root of 40 / 45), so the enemy has long
    // landed by then.
    StepSeconds(3.0);
    ASSERT_TRUE(e->grounded());
    EXPECT_NEAR(e->transform()->position().y, 0.0f, 0.1f) << "on the ground, not through it";
    // The speed stops growing on the ground but is kept, so half a second later it must be exactly
    // the same.
    const float landed = e->fallVelocity();
    EXPECT_LT(landed, 0.0f) << "not reset on landing";
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(e->fallVelocity(), landed);
}

TEST_F(EngineTest, EnemyWithoutControllerOrColliderReportsOnceAndStaysPut) {
    LoadSceneText(std::string(R"({"objects": [)") + EnemyObject("Ghost", {5, 1, 5}, "", false) + "]}");
    auto* e = Object::FindObjectOfType<Enemy>();
    ASSERT_NE(e, nullptr);
    // The scene has no ground, so if gravity moved the enemy without its controller, y would show
    // it.
    StepSeconds(1.0);
    EXPECT_FALSE(e->GroundChecking()) << "no collider: never grounded";
    EXPECT_EQ(logs.Count(LogLevel::Error, "Enemy on 'Ghost'"), 1);
    const Vector3 p = e->transform()->position();
    EXPECT_NEAR(p.x, 5.0f, 1e-4f);
    EXPECT_NEAR(p.y, 1.0f, 1e-4f);
    EXPECT_NEAR(p.z, 5.0f, 1e-4f);
}

TEST_F(EngineTest, EnemyGroundProbeReachesDistanceToGroundPlusATenth) {
    // A box body (no controller) whose collider centre stands 1 unit above the ground.
    LoadSceneText(std::string(R"({"objects": [)") + kEnemyGround + R"(,
        {"name": "Short", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "fields": {"size": [0.5, 0.5, 0.5]}},
            {"type": "Enemy", "fields": {"DistanceToGround": 0.85, "Speed": 0}}]},
        {"name": "Long", "position": [3, 1, 0], "components": [{"type": "BoxCollider", "fields": {"size": [0.5, 0.5, 0.5]}},
            {"type": "Enemy", "fields": {"DistanceToGround": 0.95, "Speed": 0}}]}]})");
    // The probe reaches 0.85 + 0.1 = 0.95 for Short, which misses the ground 1 unit below, and
    // 0.95 + 0.1 = 1.05 for Long, which touches it.
    Step(1);
    EXPECT_FALSE(GameObject::Find("Short")->GetComponent<Enemy>()->GroundChecking());
    EXPECT_TRUE(GameObject::Find("Long")->GetComponent<Enemy>()->GroundChecking());
}

}  // namespace
