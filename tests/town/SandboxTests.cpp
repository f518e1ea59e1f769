// The sandbox scene headless: people walk the navmesh, never through buildings; the walker and
// the look-around camera on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "town/SandboxCamera.h"
#include "town/SandboxWalker.h"
#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/SceneManager.h"
#include "support/EngineTest.h"

namespace {

// One collider's bounds plus the name of the object that owns it; the name serves only to make a
// failure message readable.
struct Footprint {
    std::string name;
    Bounds box;
};

// Everything carved out of the navmesh: buildings, cars, trees, furniture.
std::vector<Footprint> ObstacleFootprints() {
    std::vector<Footprint> out;
    // One entry goes in per collider, so an object with three colliders appears three times under
    // the same name. Only colliders on the NavMeshSource's own object are read, not those on its
    // children.
    for (NavMeshSource* src : Object::FindObjectsOfType<NavMeshSource>()) {
        if (src->area != NavArea::NotWalkable) continue;
        for (Collider* c : src->gameObject()->GetComponents<Collider>()) out.push_back({src->name(), c->bounds()});
    }
    return out;
}

// Inside the footprint by more than a small margin (agents keep their radius off walls).
bool InsideFootprint(const Bounds& b, Vector3 p, float margin) {
    // The margin shrinks the box sideways: with 0.05, a box from x = 0 to 10 counts as entered
    // only between 0.05 and 9.95, so brushing a wall passes. Height is tested against the top
    // alone, so a point above the box is outside, while one below its base still counts as inside.
    return p.x > b.min().x + margin && p.x < b.max().x - margin && p.z > b.min().z + margin &&
           p.z < b.max().z - margin && p.y < b.max().y;
}

class SandboxScene : public EngineTest {
protected:
    // A failed ASSERT here leaves only this helper, not the calling test. The walkers list is then
    // still empty, so a caller that needs people has to check its size itself.
    void LoadSandbox() {
        SceneManager::LoadScene("Sandbox");
        Step(1);  // the load takes effect at the end of the frame
        ASSERT_EQ(SceneManager::GetActiveScene().name, "Sandbox") << "content/scenes/Sandbox.json did not load";
        walkers = Object::FindObjectsOfType<SandboxWalker>();
    }
    // Raw pointers into the loaded scene, filled by LoadSandbox and valid only while that scene's
    // objects live.
    std::vector<SandboxWalker*> walkers;
};

TEST_F(SandboxScene, WalkersMoveOnWalkableGroundAndStayOutOfBuildings) {
    LoadSandbox();
    ASSERT_TRUE(NavMesh::isAvailable()) << "the town gave no navmesh";
    ASSERT_GE(walkers.size(), 6u);
    ASSERT_LE(walkers.size(), 12u);
    const auto obstacles = ObstacleFootprints();
    ASSERT_FALSE(obstacles.empty());

    Step(1);
    // The float maps need no setup, since operator[] creates a missing entry as 0. A walker whose
    // leg bone is never found therefore ends with a swing of 0 and fails the leg check at the end.
    std::map<SandboxWalker*, Vector3> start, last;
    std::map<SandboxWalker*, float> travelled, legSwing;
    for (auto* w : walkers) start[w] = last[w] = w->transform()->position();

    for (int sample = 0; sample < 40; ++sample) {  // 10 s in quarter seconds
        // Distance is summed over straight lines between quarter-second samples, so a curved path
        // counts slightly short, never long.
        StepSeconds(0.25);
        for (auto* w : walkers) {
            const Vector3 p = w->transform()->position();
            // The angle from identity has no sign, so a forward and a backward swing count alike,
            // and the maximum keeps the widest pose seen at any sample.
            if (Transform* leg = w->transform()->Find("Hips/UpperLeg_L"))
                legSwing[w] = std::max(legSwing[w], Quaternion::Angle(Quaternion::identity(), leg->localRotation()));
            travelled[w] += Vector3::Distance(p, last[w]);
            last[w] = p;
            NavMeshHit hit;
            // The search radius of 0.6 m is loose enough to find a surface well above or below the
            // feet, which is why the height gap is then held to 0.35 m separately.
            ASSERT_TRUE(NavMesh::SamplePosition(p, 0.6f, hit)) << w->name() << " left the navmesh at " << p.x << ", "
                                                                << p.y << ", " << p.z;
            EXPECT_LT(std::fabs(hit.position.y - p.y), 0.35f) << w->name() << " floats or sinks";
            for (const auto& f : obstacles)
                ASSERT_FALSE(InsideFootprint(f.box, p, 0.05f))
                    << w->name() << " walked into " << f.name << " at " << p.x << ", " << p.z;
        }
    }
    for (auto* w : walkers) {
        EXPECT_GE(w->destinationsChosen(), 1) << w->name();
        // Four metres in ten seconds is a mean of 0.4 m/s, which leaves room for pauses. The net
        // distance below also catches a walker that only shuffles about one place.
        EXPECT_GT(travelled[w], 4.0f) << w->name() << " hardly moved";
        EXPECT_GT(Vector3::Distance(start[w], last[w]), 0.5f) << w->name();
        EXPECT_GT(legSwing[w], 10.0f) << w->name() << " glides: the poser should swing the legs while walking";
    }
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

TEST_F(SandboxScene, DestinationsAreTheTownSpots) {
    LoadSandbox();
    Transform* spots = nullptr;
    if (GameObject* town = GameObject::Find("Town")) spots = town->transform()->Find("Spots");
    ASSERT_NE(spots, nullptr);
    ASSERT_GT(spots->childCount(), 8);
    StepSeconds(5);
    for (auto* w : walkers) {
        // A walker that has not chosen yet has no meaningful target to compare.
        if (w->destinationsChosen() == 0) continue;
        float nearest = Mathf::Infinity;
        // Distance to the closest direct child of Spots; the 3 m allowed below lets a target lie
        // beside its spot rather than exactly on it.
        for (Transform* s : spots->children()) nearest = std::min(nearest, Vector3::Distance(s->position(), w->target()));
        EXPECT_LT(nearest, 3.0f) << w->name() << " heads for a place that is no spot";
    }
}

// ---- the walker on a small patch of ground ----

const char* kPatch = R"({
  "settings": {"navigation": {"cellSize": 0.2, "cellHeight": 0.1}},
  "objects": [
    {"name": "Ground", "position": [0, -0.1, 0], "scale": [40, 0.2, 40],
     "components": [{"type": "BoxCollider"}, {"type": "NavMeshSource"}]},
    {"name": "Walker", "position": [0, 0, 0], "components": [
       {"type": "Animator", "fields": {"controller": "animators/humanoid.json"}},
       {"type": "NavAgent", "fields": {"speed": 2}},
       {"type": "SandboxWalker", "fields": {"wanderCenter": [5, 0, 5], "wanderRadius": 6, "minTravel": 2, "walkSpeed": 2,
                                             "pauseMin": 0, "pauseMax": 0.1}}]}
  ]})";

TEST_F(EngineTest, SandboxWalkerWithoutPointsWandersRoundItsCentre) {
    LoadSceneText(kPatch);
    ASSERT_TRUE(NavMesh::isAvailable());
    auto* w = Object::FindObjectOfType<SandboxWalker>();
    ASSERT_NE(w, nullptr);
    const Vector3 centre{5, 0, 5};
    auto* anim = w->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    int checked = 0;
    int lastChosen = 0;
    // The peak is kept because the pace varies while the walker starts, stops and pauses; a single
    // late reading could fall in a pause.
    float fastestPace = 0;
    for (int i = 0; i < 60; ++i) {
        StepSeconds(0.25);
        EXPECT_EQ(anim->GetBool("Walk"), w->walking()) << "the walk animation follows the walking";
        fastestPace = std::max(fastestPace, anim->GetFloat("WalkSpeed"));
        // A change in the counter marks a new target, so each one is checked once rather than on
        // every sample. Since lastChosen starts at 0, the first choice counts too, and a total of
        // two means the walker went on to choose again.
        if (w->destinationsChosen() != lastChosen) {
            lastChosen = w->destinationsChosen();
            const Vector3 t = w->target();
            // Height is dropped so that only the ground distance counts; half a metre is allowed
            // beyond the wander radius of 6.
            EXPECT_LE(Vector2::Distance({t.x, t.z}, {centre.x, centre.z}), 6.0f + 0.5f);
            ++checked;
        }
    }
    EXPECT_GE(checked, 2) << "the walker should reach a destination and choose another";
    // At 2 m/s and 1.6 m per cycle the walk plays at about 1.25 times its speed.
    EXPECT_GT(fastestPace, 1.0f);
    EXPECT_LT(fastestPace, 1.5f);
}

TEST_F(EngineTest, SandboxWalkerWithoutAgentReportsAndStops) {
    LoadSceneText(R"({"objects": [{"name": "Lost", "components": [{"type": "SandboxWalker"}]}]})");
    Step(2);
    auto* w = Object::FindObjectOfType<SandboxWalker>(true);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Logged("SandboxWalker on Lost: no NavAgent", LogLevel::Error));
    // The component switches itself off but stays on its object, so it can still be found and
    // asked.
    EXPECT_FALSE(w->enabled());
}

TEST_F(EngineTest, SandboxWalkerWaitsForANavmesh) {
    // No navigable ground at all: the walker keeps trying and never claims a destination.
    LoadSceneText(R"({"objects": [{"name": "W", "components": [{"type": "NavAgent"}, {"type": "SandboxWalker"}]}]})");
    StepSeconds(3);
    auto* w = Object::FindObjectOfType<SandboxWalker>();
    ASSERT_NE(w, nullptr);
    // Failed attempts must not raise the counter, or it would be above zero after three seconds of
    // trying.
    EXPECT_EQ(w->destinationsChosen(), 0);
    EXPECT_FALSE(w->walking());
}

// ---- the look-around camera ----

class SandboxCameraTest : public EngineTest {
protected:
    // extraFields is spliced in straight after the last field of SandboxCamera, so it must be
    // empty or begin with a comma. The Eye's rotation of 10 about x gives the starting pitch.
    void Load(const std::string& extraFields) {
        LoadSceneText(R"({"objects": [{"name": "Eye", "rotation": [10, 0, 0], "components": [
            {"type": "Camera", "fields": {"fieldOfView": 60}},
            {"type": "SandboxCamera", "fields": {"yawLimit": 30, "minPitch": -10, "maxPitch": 40,
                                                 "minFieldOfView": 10, "maxFieldOfView": 60)" +
                      extraFields + "}}]}]}");
        cam = Object::FindObjectOfType<SandboxCamera>();
        ASSERT_NE(cam, nullptr);
        Step(1);
    }
    // Drags the mouse by dx, dy pixels over a few frames.
    void Drag(float dx, float dy, int frames = 10) {
        Vector2 p{640, 360};
        // The press gets a frame of its own before any movement. The travel is then split evenly:
        // Drag(120, 0) moves 12 pixels in each of 10 frames. The release happens at the last
        // position and adds no movement, and frames must be above zero.
        PointerDown(p);
        Step(1);
        for (int i = 0; i < frames; ++i) {
            p += Vector2{dx / frames, dy / frames};
            PointerMove(p);
            Step(1);
        }
        PointerUp(p);
        Step(1);
    }
    SandboxCamera* cam = nullptr;
};

TEST_F(SandboxCameraTest, DragTurnsTheViewWithinItsLimits) {
    Load("");
    const float pitch0 = cam->pitch();
    Drag(120, 0);
    EXPECT_GT(cam->yawOffset(), 1.0f) << "a drag to the right turns right";
    // Far more travel than the range needs, so the result shows the clamp and not the drag
    // sensitivity, wherever the first drag left the yaw.
    Drag(-20000, 0, 40);
    EXPECT_NEAR(cam->yawOffset(), -30.0f, 1e-3f) << "the turn stops at the limit";
    Drag(0, 20000, 40);
    EXPECT_NEAR(cam->pitch(), -10.0f, 1e-3f) << "dragging up looks up, down to the highest pitch";
    EXPECT_LT(cam->pitch(), pitch0);
    // Checks that the angles reach the transform with the right signs: pitch -10 raises forward.y
    // to about 0.17, and yaw -30 brings forward.x to about -0.49.
    const Vector3 fwd = cam->transform()->forward();
    EXPECT_GT(fwd.y, 0.0f);
    EXPECT_LT(fwd.x, 0.0f);
}

TEST_F(SandboxCameraTest, WheelAndKeysZoomBetweenTheFieldOfViewLimits) {
    Load("");
    auto* camera = cam->GetComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    // The view starts at its widest, 60, so only zooming in can show a change.
    Scroll(1);
    Step(1);
    EXPECT_LT(camera->fieldOfView, 60.0f);
    for (int i = 0; i < 40; ++i) {
        // Each round is a full press and release, giving 40 separate presses to cover the 50
        // degrees down to the lower limit.
        KeyDown(KeyCode::PageUp);
        Step(1);
        KeyUp(KeyCode::PageUp);
        Step(1);
    }
    EXPECT_FLOAT_EQ(camera->fieldOfView, 10.0f);
    // One step out from the lower limit shows that the clamp does not trap the zoom, before the
    // loop runs it to the other end.
    TypeText("-");
    Step(1);
    EXPECT_GT(camera->fieldOfView, 10.0f);
    for (int i = 0; i < 40; ++i) {
        TypeText("-");
        Step(1);
    }
    EXPECT_FLOAT_EQ(camera->fieldOfView, 60.0f);
}

TEST_F(SandboxCameraTest, AutoOrbitSweepsBackAndForth) {
    Load(R"(, "autoOrbit": true, "orbitSpeed": 20)");
    float lo = 0, hi = 0;
    // At 60 frames a second this is eight seconds. At 20 degrees a second the sweep needs 1.5 s to
    // reach the first limit and 3 s more to reach the other, so both fit. One frame turns about
    // 0.33 degrees, which is why the limits are checked to within 0.5.
    for (int i = 0; i < 60 * 8; ++i) {
        Step(1);
        lo = std::min(lo, cam->yawOffset());
        hi = std::max(hi, cam->yawOffset());
    }
    EXPECT_NEAR(hi, 30.0f, 0.5f);
    EXPECT_NEAR(lo, -30.0f, 0.5f);
    EXPECT_NEAR(cam->pitch(), 10.0f, 1e-3f) << "the sweep keeps the pitch";
}

TEST_F(SandboxCameraTest, ADragHoldsTheSweepOffForAWhile) {
    Load(R"(, "autoOrbit": true, "orbitSpeed": 20, "orbitResumeDelay": 2)");
    Drag(60, 0);
    const float afterDrag = cam->yawOffset();
    // 1.5 s is inside the resume delay of 2 s; the second wait brings the total to 3 s, past it,
    // leaving the sweep about a second to move the view.
    StepSeconds(1.5);
    EXPECT_FLOAT_EQ(cam->yawOffset(), afterDrag) << "the view stays where the player left it";
    StepSeconds(1.5);
    EXPECT_NE(cam->yawOffset(), afterDrag) << "then the sweep resumes";
}

}  // namespace
