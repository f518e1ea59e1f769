// The bullet-time shot, frame by frame, with the shipped bullet: its flight and time-scale ladder,
// the thresholds, the hit by the look-ahead ray and by contact, each kill counted once, and what
// is left of the bullet camera after each ending.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/IMissionController.h"
#include "gameplay/Handler.h"
#include "gameplay/Move_SlowMo.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/FollowCamera.h"
#include "platform/Math.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Particles.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "support/GameTest.h"

namespace {

using Ending = Move_SlowMo::Ending;

// Stands in for the mission controller: what GameManager reports to it.
class StubController : public Behaviour, public IMissionController {
public:
    std::vector<int> checks;  // reason of each outcome check: 0 a task done, 1 a pedestrian shot
    void OnLevelCheck(int reasonIndex) override { checks.push_back(reasonIndex); }
    void SetTimerPaused(bool) override {}
    int Count(int reason) const {
        int n = 0;
        for (int c : checks) n += c == reason;
        return n;
    }
};

// What a bullet did, written by a probe riding on it (the bullet itself is gone by the time
// the test looks).
struct Flight {
    struct Frame {
        float dis;           // Dis as the frame's update measured it
        float scale;         // time scale at the end of the frame
        bool first, second;  // thresholds passed
        Vector3 position;
        Quaternion rotation;
        float gameTime;
    };
    std::vector<Frame> frames;
    Ending ending = Ending::None;
    bool gone = false;
    // Runs once, late in the frame in which the hit was resolved (the bullet is still there).
    std::function<void(Move_SlowMo&)> afterHit;
    // Runs once, in the next physics step (before the frame's update), as a contact would.
    std::function<void(Move_SlowMo&)> inPhysicsStep;
};

class FlightProbe : public Behaviour {
public:
    Flight* out = nullptr;
    Move_SlowMo* bullet = nullptr;
    void LateUpdate() override {
        Transform* t = transform();
        out->frames.push_back({bullet->Dis, Time::timeScale(), bullet->firstThresholdPassed(),
                               bullet->secondThresholdPassed(), t->position(), t->rotation(), Time::time()});
        if (bullet->resolved() && out->afterHit) {
            auto f = std::move(out->afterHit);
            out->afterHit = nullptr;
            f(*bullet);
        }
    }
    void FixedUpdate() override {
        if (!out->inPhysicsStep) return;
        auto f = std::move(out->inPhysicsStep);
        out->inPhysicsStep = nullptr;
        f(*bullet);
    }
    void OnDestroy() override {
        out->ending = bullet->ending();
        out->gone = true;
    }
};

// A character as the town's are built: a state machine and an agent on the root, a body and a
// head on the characters' layer, each limb with its own sleeping body (or none at all).
struct Character {
    GameObject* root = nullptr;
    Transform* body = nullptr;
    Transform* head = nullptr;
    Ref<Animator> anim;
    Ref<NavAgent> agent;
};

struct Tags {
    const char* root;
    const char* body;
    const char* head;
};
constexpr Tags kTarget{"Enemy", "Enemy", "Head"};
constexpr Tags kPedestrian{"Pedestrian", "Pedestrian", "Pedestrian"};

constexpr float kBodyY = 1.0f;
constexpr float kHeadY = 1.6f;

class BulletTime : public GameTest {
public:
    void SetUp() override {
        GameTest::SetUp();
        Build();
    }

    // A new world for the next case of a table.
    void Fresh() {
        DestroyAll();
        ResetTime();
        GameSession::Reset();
        logs.Clear();
        flight = Flight();
        Build();
    }

    void Build() {
        GameObject* h = GameObject::Create("Handler");
        handler = h->AddComponent<Handler>();
        GameObject* gun = GameObject::Create("GunView");
        handler->GunView = gun->AddComponent<Camera>();
        GameObject* ctrl = GameObject::Create("GameController");
        ctrl->SetTag("GameController");
        controller = ctrl->AddComponent<StubController>();
        prefab = Prefab::Load("bullet_slowmo");
        ASSERT_TRUE(prefab);
    }

    // The aim snapshot's thresholds for an aimed distance.
    void Aim(float distance) {
        handler->Distance = distance;
        handler->firstDistance = distance * 5 / 100;
        handler->Second = distance * 85 / 100;
    }

    Character MakeCharacter(Tags tags, float z, bool withBodies = true) {
        auto part = [&](const char* name, const char* tag, float y, const char* collider) {
            std::string p = std::string(R"({"name": ")") + name + R"(", "tag": ")" + tag +
                            R"(", "layer": 11, "position": [0, )" + std::to_string(y) + R"(, 0], "components": [)";
            if (withBodies) p += R"({"type": "Rigidbody", "fields": {"startAsleep": true}}, )";
            return p + collider + "]}";
        };
        std::string json = std::string(R"({"objects": [{"name": "Man", "tag": ")") + tags.root +
                           R"(", "layer": 11, "position": [0, 0, )" + std::to_string(z) +
                           R"(], "components": [{"type": "Animator", "fields": {"controller": "animators/humanoid.json"}},
                               {"type": "NavAgent"}], "children": [)" +
                           part("Body", tags.body, kBodyY, R"({"type": "BoxCollider", "fields": {"size": [0.5, 0.8, 0.3]}})") +
                           ", " +
                           part("Head", tags.head, kHeadY, R"({"type": "SphereCollider", "fields": {"radius": 0.15}})") +
                           "]}]}";
        auto roots = LoadSceneText(json);
        Character c;
        if (roots.empty()) {
            ADD_FAILURE() << "the character did not load: " << logs.Dump();
            return c;
        }
        c.root = roots[0];
        c.body = c.root->transform()->Find("Body");
        c.head = c.root->transform()->Find("Head");
        c.anim = c.root->GetComponent<Animator>();
        c.agent = c.root->GetComponent<NavAgent>();
        return c;
    }

    // Fires the bullet from start along dir at goal, as the rifle does: created, then its goal
    // set before its first update.
    Move_SlowMo* Fire(Vector3 start, Vector3 dir, Transform* goal) {
        GameObject* go = Object::Instantiate(prefab, start, Quaternion::LookRotation(dir));
        if (!go) {
            ADD_FAILURE() << "the bullet did not load: " << logs.Dump();
            return nullptr;
        }
        Move_SlowMo* b = go->GetComponent<Move_SlowMo>();
        b->pointtomove = goal;
        FlightProbe* p = go->AddComponent<FlightProbe>();
        p->out = &flight;
        p->bullet = b;
        bullet = b;
        camera = b->_Camera;
        return b;
    }

    // Steps until the bullet has gone (at most frames); true when it did.
    bool FlyOut(int frames = 4000) {
        for (int i = 0; i < frames && !flight.gone; ++i) Step(1);
        return flight.gone;
    }

    Transform* Goal(Vector3 at) {
        GameObject* g = GameObject::Create("Goal");
        g->transform()->SetPosition(at);
        return g->transform();
    }

    // A contact as the physics reports it, of the bullet with collider.
    static Collision ContactWith(Collider* collider, Vector3 point) {
        Collision c;
        c.collider = collider;
        c.gameObject = collider->gameObject();
        c.rigidbody = collider->attachedRigidbody();
        c.transform = collider->transform();
        ContactPoint cp;
        cp.point = point;
        cp.otherCollider = collider;
        c.contacts.push_back(cp);
        return c;
    }

    static int BloodUnder(Transform* t) {
        int n = 0;
        for (Transform* child : t->children()) n += child->gameObject()->GetComponent<ParticleEmitter>() != nullptr;
        return n;
    }

    std::vector<float> LadderSeen() const {
        std::vector<float> out;
        for (const auto& f : flight.frames)
            if (out.empty() || out.back() != f.scale) out.push_back(f.scale);
        return out;
    }

    Handler* handler = nullptr;
    StubController* controller = nullptr;
    Prefab prefab;
    Flight flight;
    Move_SlowMo* bullet = nullptr;
    Ref<GameObject> camera;
};

// A 100-unit aim, the bullet leaving 1 unit in front of the player: the thresholds come at 5 and
// 85 units flown, the flight keeps 325 units per second of game time without turning or passing
// the goal, and with no hit the shot ends in the frame after the goal is reached.
TEST_F(BulletTime, ThresholdsAndFlightOfAHundredUnitAim) {
    Aim(100);
    Transform* goal = Goal({0, 2, 100});
    ASSERT_TRUE(Fire({0, 2, 1}, {0, 0, 1}, goal));
    const Quaternion start = bullet->transform()->rotation();
    ASSERT_TRUE(FlyOut());

    const auto& fr = flight.frames;
    ASSERT_GT(fr.size(), 10u);
    size_t first = 0, second = 0;
    for (size_t i = 1; i < fr.size(); ++i) {
        if (fr[i].first && !fr[i - 1].first) first = i;
        if (fr[i].second && !fr[i - 1].second) second = i;
    }
    ASSERT_GT(first, 0u);
    ASSERT_GT(second, first);
    EXPECT_GE(fr[first].dis, 5.0f);
    EXPECT_LT(fr[first - 1].dis, 5.0f);
    EXPECT_FLOAT_EQ(fr[first].scale, 0.035f);
    EXPECT_GE(fr[second].dis, 85.0f);
    EXPECT_LT(fr[second - 1].dis, 85.0f);
    EXPECT_EQ(logs.Count(LogLevel::Info, "Here2"), 1);
    // The third phase waits 0.05 s of game time, 16.25 units of flight: past this goal.
    EXPECT_FALSE(logs.Logged("Here1"));

    for (size_t i = 1; i < fr.size(); ++i) {
        float moved = Vector3::Distance(fr[i].position, fr[i - 1].position);
        float dt = fr[i].gameTime - fr[i - 1].gameTime;
        EXPECT_LE(moved, 325 * dt + 1e-3f) << "frame " << i;
        EXPECT_LT(Quaternion::Angle(fr[i].rotation, start), 0.01f) << "frame " << i;
        EXPECT_LE(fr[i].position.z, 100.0f) << "frame " << i;
    }
    // A frame of full flight covers exactly its share.
    size_t mid = (first + second) / 2;
    EXPECT_NEAR(Vector3::Distance(fr[mid].position, fr[mid - 1].position),
                325 * (fr[mid].gameTime - fr[mid - 1].gameTime), 1e-3f);

    // Reached in one frame, measured and ended in the next.
    EXPECT_EQ(flight.ending, Ending::DistanceCovered);
    EXPECT_EQ(fr[fr.size() - 2].position, goal->position());
    EXPECT_LT(fr[fr.size() - 2].dis, 99.0f);
    EXPECT_FLOAT_EQ(fr.back().dis, 99.0f);
    EXPECT_TRUE(controller->checks.empty());
    EXPECT_FALSE(camera) << "the bullet camera is left behind";
}

// The opening phases: the camera shown at once at 0.4, then after 0.2 s of game time the rifle
// view goes, the bullet leaves at 0.03 with its sound, orbit and flying model, and 0.2 s later
// the cartridge and the low-detail bullet are put away.
TEST_F(BulletTime, PhaseSequenceOpensTheShot) {
    Aim(300);
    ASSERT_TRUE(Fire({0, 2, 0}, {0, 0, 1}, Goal({0, 2, 300})));
    Animator* rig = bullet->Anim.get();
    ASSERT_TRUE(rig && bullet->Source && bullet->CameraAnim && bullet->Renderer && bullet->BulletLow);
    ASSERT_EQ(bullet->BackSheels.size(), 2u);
    Step(1);
    const float opened = Time::time();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.4f);
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->activeInHierarchy());
    EXPECT_EQ(handler->BulletCamera, camera);
    EXPECT_TRUE(rig->GetBool("First"));
    EXPECT_FALSE(bullet->startmove);
    EXPECT_TRUE(handler->GunView->gameObject()->activeSelf());
    EXPECT_FALSE(bullet->Renderer->activeSelf());
    EXPECT_FALSE(bullet->Source->enabled());
    EXPECT_TRUE(bullet->BackSheels[0]->gameObject()->activeSelf());
    EXPECT_TRUE(bullet->BulletLow->activeSelf());

    while (!bullet->startmove && Time::time() < 1) Step(1);
    const float left = Time::time();
    EXPECT_GE(left - opened, 0.2f - 1e-4f);
    EXPECT_LE(left - opened, 0.2f + 0.4f / 60 + 1e-4f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.03f);
    EXPECT_FALSE(handler->GunView->gameObject()->activeSelf());
    EXPECT_TRUE(bullet->Source->enabled());
    EXPECT_TRUE(bullet->CameraAnim->enabled());
    EXPECT_FLOAT_EQ(rig->speed, 3);
    EXPECT_TRUE(bullet->Renderer->activeSelf());
    EXPECT_TRUE(bullet->BulletLow->activeSelf());

    while (bullet->BulletLow->activeSelf() && Time::time() < 1) Step(1);
    EXPECT_GE(Time::time() - left, 0.2f - 1e-4f);
    EXPECT_LE(Time::time() - left, 0.2f + 0.035f / 60 + 1e-4f);
    EXPECT_FALSE(bullet->BackSheels[0]->gameObject()->activeSelf());
    EXPECT_FALSE(bullet->BackSheels[1]->gameObject()->activeSelf());
    EXPECT_TRUE(camera->transform()->IsChildOf(bullet->transform())) << "the camera still rides along";
}

// A long shot ending on a target's head runs the whole ladder in order; at the third phase the
// camera stops its orbit and stays where it was while the bullet flies on.
TEST_F(BulletTime, LadderOfALongShotInOrder) {
    Aim(200);
    Character man = MakeCharacter(kTarget, 200);
    ASSERT_TRUE(Fire({0, kHeadY, 0}, {0, 0, 1}, man.head));
    Vector3 parked;
    bool detached = false;
    bool stayed = true;
    for (int i = 0; i < 4000 && !flight.gone; ++i) {
        Step(1);
        if (!camera || flight.gone) continue;
        if (!detached && !camera->transform()->parent()) {
            detached = true;
            parked = camera->transform()->position();
            EXPECT_TRUE(logs.Logged("Here1"));
            EXPECT_FLOAT_EQ(Time::timeScale(), 0.06f);
            EXPECT_FALSE(bullet->CameraAnim->enabled());
            EXPECT_TRUE(bullet->Anim->GetBool("third"));
        } else if (detached && Vector3::Distance(camera->transform()->position(), parked) > 1e-4f) {
            stayed = false;
        }
    }
    ASSERT_TRUE(flight.gone);
    EXPECT_TRUE(detached);
    EXPECT_TRUE(stayed) << "the detached camera moved before the hit";
    const std::vector<float> ladder{1.0f, 0.4f, 0.03f, 0.035f, 0.06f, 0.2f};
    std::vector<float> seen{1.0f};
    for (float s : LadderSeen()) seen.push_back(s);
    EXPECT_EQ(seen, ladder);
    EXPECT_EQ(flight.ending, Ending::Hit);
}

// The look-ahead ray on each kind of body part: the kill signal, the count, the blood at the
// part, the ragdoll push, and the camera handed to the part; a part with no rigid body counts
// nothing and the camera goes with the bullet.
TEST_F(BulletTime, RayHitByKindOfPart) {
    struct Case {
        const char* what;
        Tags tags;
        bool head;         // aim at the head, else the body
        bool withBodies;
        int headshots, tasks, losses;
        bool agentGone, blood, cameraFollows;
    };
    const Case cases[] = {
        {"head of a target", kTarget, true, true, 1, 1, 0, false, true, true},
        {"body of a target", kTarget, false, true, 0, 1, 0, true, true, true},
        {"pedestrian", kPedestrian, true, true, 0, 0, 1, true, true, true},
        {"target without rigid bodies", kTarget, true, false, 0, 0, 0, false, false, false},
        {"pedestrian without rigid bodies", kPedestrian, false, false, 0, 0, 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Aim(40);
        Character man = MakeCharacter(c.tags, 40, c.withBodies);
        Transform* part = c.head ? man.head : man.body;
        ASSERT_TRUE(Fire({0, c.head ? kHeadY : kBodyY, 0}, {0, 0, 1}, part));
        ASSERT_TRUE(FlyOut());

        EXPECT_EQ(flight.ending, Ending::Hit);
        EXPECT_FLOAT_EQ(Time::timeScale(), 0.2f);
        ASSERT_TRUE(man.anim);
        EXPECT_FALSE(man.anim->enabled()) << "no kill signal";
        EXPECT_EQ(handler->Headshot, c.headshots);
        EXPECT_EQ(controller->Count(0), c.tasks);
        EXPECT_EQ(controller->Count(1), c.losses);
        EXPECT_EQ(!man.agent, c.agentGone);
        EXPECT_EQ(BloodUnder(part), c.blood ? 1 : 0);
        EXPECT_EQ((bool)camera, c.cameraFollows);
        if (c.cameraFollows && camera) {
            EXPECT_EQ(camera->transform()->parent(), nullptr);
            SmoothFollow* follow = camera->GetComponent<SmoothFollow>();
            ASSERT_NE(follow, nullptr);
            EXPECT_EQ(follow->target, part);
            EXPECT_FALSE(part->GetComponent<Rigidbody>()->IsSleeping()) << "the struck part is not pushed";
            for (int i = 0; i < 12; ++i) Step(1);
            EXPECT_GT(part->GetComponent<Rigidbody>()->velocity().z, 0.0f) << "pushed along the shot";
        }
    }
}

// A target or pedestrian already dead (an instant shot switched its state machine off) counts
// nothing more, by the ray or by contact.
TEST_F(BulletTime, DeadCharacterCountsNothing) {
    struct Case {
        const char* what;
        Tags tags;
        bool head;
        bool byContact;
    };
    const Case cases[] = {
        {"head of a dead target, ray", kTarget, true, false},
        {"body of a dead target, ray", kTarget, false, false},
        {"dead pedestrian, ray", kPedestrian, true, false},
        {"head of a dead target, contact", kTarget, true, true},
        {"dead pedestrian, contact", kPedestrian, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Aim(40);
        Character man = MakeCharacter(c.tags, 40);
        man.anim->SetEnabled(false);
        Transform* part = c.head ? man.head : man.body;
        ASSERT_TRUE(Fire({0, c.head ? kHeadY : kBodyY, 0}, {0, 0, 1}, part));
        if (c.byContact) {
            Step(40);
            bullet->OnCollisionEnter(ContactWith(part->GetComponent<Collider>(), part->position()));
        }
        ASSERT_TRUE(FlyOut());
        EXPECT_EQ(flight.ending, c.byContact ? Ending::CharacterContact : Ending::Hit);
        EXPECT_EQ(handler->Headshot, 0);
        EXPECT_TRUE(controller->checks.empty());
        EXPECT_TRUE(man.agent) << "the agent of a dead character is not the shot's to remove";
        EXPECT_EQ(GameManager::Instance().GameStatus, "");
    }
}

// A bullet touching a character it has not hit by the ray completes that character's task (or
// loses the mission) itself: counted once, the same as a ray hit would.
TEST_F(BulletTime, CharacterContactCountsTheKillOnce) {
    struct Case {
        const char* what;
        Tags tags;
        bool head;
        int headshots, tasks, losses;
        bool agentGone;
    };
    const Case cases[] = {
        {"head of a target", kTarget, true, 1, 1, 0, false},
        {"body of a target", kTarget, false, 0, 1, 0, true},
        {"pedestrian", kPedestrian, false, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Aim(60);
        Character man = MakeCharacter(c.tags, 60);
        Transform* part = c.head ? man.head : man.body;
        ASSERT_TRUE(Fire({0, 5, 0}, {0, 0, 1}, Goal({0, 5, 60})));
        Step(40);
        const Vector3 contact = part->position() + Vector3{0, 0.05f, 0};
        bullet->OnCollisionEnter(ContactWith(part->GetComponent<Collider>(), contact));
        bullet->OnCollisionEnter(ContactWith(part->GetComponent<Collider>(), contact));  // the next contact point
        EXPECT_FLOAT_EQ(Time::timeScale(), 0.2f);
        ASSERT_TRUE(FlyOut());

        EXPECT_EQ(flight.ending, Ending::CharacterContact);
        EXPECT_FALSE(man.anim->enabled());
        EXPECT_EQ(handler->Headshot, c.headshots);
        EXPECT_EQ(controller->Count(0), c.tasks);
        EXPECT_EQ(controller->Count(1), c.losses);
        EXPECT_EQ(!man.agent, c.agentGone);
        ASSERT_EQ(BloodUnder(part), 1);
        EXPECT_LT(Vector3::Distance(part->children()[0]->position(), contact), 1e-4f) << "blood at the contact";
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->transform()->parent(), nullptr);
        EXPECT_EQ(camera->GetComponent<SmoothFollow>()->target, part);
        EXPECT_FALSE(part->GetComponent<Rigidbody>()->IsSleeping()) << "the touched part is pushed";
    }
}

// Two hits of one bullet in a row resolve only the first, in either order: a contact arriving in
// the frame of a ray hit, or a contact in the physics step of a frame whose ray would hit another.
TEST_F(BulletTime, TwoHitsInARowResolveTheFirst) {
    enum class First { Ray, CharacterContact, WallContact };
    struct Case {
        const char* what;
        First first;
        Ending ending;
        int tasks;
    };
    const Case cases[] = {
        {"ray, then a contact", First::Ray, Ending::Hit, 1},
        {"a character contact, then the ray", First::CharacterContact, Ending::CharacterContact, 1},
        {"a wall contact, then the ray", First::WallContact, Ending::Obstacle, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Aim(40);
        const bool rayFirst = c.first == First::Ray;
        Character first = MakeCharacter(kTarget, rayFirst ? 40 : 80);
        Character other = MakeCharacter(kTarget, rayFirst ? 80 : 40);
        Collider* otherBody = other.body->GetComponent<Collider>();
        GameObject* wall = GameObject::Create("Wall");
        wall->transform()->SetPosition({0, 10, 0});
        Collider* wallBox = wall->AddComponent<BoxCollider>();
        if (rayFirst) {
            ASSERT_TRUE(Fire({0, kBodyY, 0}, {0, 0, 1}, first.body));
            flight.afterHit = [&](Move_SlowMo& b) {
                b.OnCollisionEnter(ContactWith(otherBody, other.body->position()));
                b.OnCollisionEnter(ContactWith(wallBox, wall->transform()->position()));
            };
        } else {
            ASSERT_TRUE(Fire({0, kBodyY, 0}, {0, 0, 1}, Goal({0, kBodyY, 60})));
            Step(1);
            // Put where the next update's ray sees the other one, and touch the first (or the
            // wall) in the physics step before that update.
            bullet->transform()->SetPosition({0, kBodyY, 39.3f});
            Collider* touched = c.first == First::WallContact ? wallBox : first.body->GetComponent<Collider>();
            flight.inPhysicsStep = [&, touched](Move_SlowMo& b) {
                b.OnCollisionEnter(ContactWith(touched, touched->transform()->position()));
            };
            Step(1, 0.1);
        }
        ASSERT_TRUE(FlyOut());
        EXPECT_EQ(flight.ending, c.ending);
        EXPECT_EQ(controller->Count(0), c.tasks);
        EXPECT_EQ(first.anim->enabled(), c.first == First::WallContact);
        EXPECT_TRUE(other.anim->enabled()) << "the second hit killed too";
        EXPECT_TRUE(other.agent);
        EXPECT_EQ(BloodUnder(other.body), 0);
        if (c.first == First::WallContact) {
            EXPECT_FALSE(camera);
        } else {
            ASSERT_TRUE(camera) << "the second hit took the camera away";
            EXPECT_EQ(camera->GetComponent<SmoothFollow>()->target, first.body);
        }
    }
}

// A wall in the way: the physics reports the contact, the camera goes at once with the bullet,
// short of the goal, and nothing is counted.
TEST_F(BulletTime, WallContactRemovesTheCameraAtOnce) {
    Aim(60);
    GameObject* wall = GameObject::Create("Wall");
    wall->transform()->SetPosition({0, 2, 30});
    wall->AddComponent<BoxCollider>()->SetSize({6, 6, 12});
    ASSERT_TRUE(Fire({0, 2, 0}, {0, 0, 1}, Goal({0, 2, 60})));
    ASSERT_TRUE(FlyOut());
    EXPECT_EQ(flight.ending, Ending::Obstacle);
    EXPECT_FALSE(camera);
    EXPECT_LT(flight.frames.back().position.z, 40.0f) << "the bullet passed through the wall";
    EXPECT_TRUE(controller->checks.empty());
    EXPECT_EQ(handler->Headshot, 0);
}

// Ending with nothing hit: by covering the distance or by the rifle's removal timer, before or
// after the camera was left behind at the third phase, no bullet camera is left in the scene.
TEST_F(BulletTime, NoCameraIsLeftWithoutAHit) {
    struct Case {
        const char* what;
        float aim;
        float removeAfter;  // game seconds after firing; 0: not removed
        bool detachedFirst;
        Ending ending;
    };
    const Case cases[] = {
        {"short shot covers its distance", 40, 0, false, Ending::DistanceCovered},
        {"long shot covers its distance", 150, 0, true, Ending::DistanceCovered},
        {"removed in flight", 150, 0.25f, false, Ending::Removed},
        {"removed after the camera stopped", 400, 1.4f, true, Ending::Removed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Aim(c.aim);
        ASSERT_TRUE(Fire({0, 2, 0}, {0, 0, 1}, Goal({0, 2, c.aim})));
        if (c.removeAfter > 0) Destroy(bullet->gameObject(), c.removeAfter);
        bool detached = false;
        for (int i = 0; i < 6000 && !flight.gone; ++i) {
            Step(1);
            if (camera && !flight.gone && !camera->transform()->parent()) detached = true;
        }
        ASSERT_TRUE(flight.gone);
        EXPECT_EQ(flight.ending, c.ending);
        EXPECT_EQ(detached, c.detachedFirst);
        EXPECT_FALSE(camera);
        EXPECT_TRUE(controller->checks.empty());
    }
}

// Faulty data: a bullet without a goal, a cartridge with one part, a scene without a handler.
// Each says so once and the shot still ends.
TEST_F(BulletTime, FaultyDataIsReportedAndTheShotEnds) {
    struct Case {
        const char* what;
        const char* error;
        std::function<void(BulletTime&)> spoil;
        bool goal;
    };
    const Case cases[] = {
        {"no goal", "pointtomove is not set", [](BulletTime&) {}, false},
        {"one cartridge part", "BackSheels has no entry 1 (it holds 1)",
         [](BulletTime& t) { t.bullet->BackSheels.pop_back(); }, true},
        {"no handler", "no Handler in the scene", [](BulletTime& t) { Destroy(t.handler->gameObject()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Aim(30);
        ASSERT_TRUE(Fire({0, 2, 0}, {0, 0, 1}, c.goal ? Goal({0, 2, 30}) : nullptr));
        c.spoil(*this);
        ASSERT_TRUE(FlyOut());
        EXPECT_EQ(logs.Count(LogLevel::Error, c.error), 1) << logs.Dump();
        EXPECT_EQ(flight.ending, Ending::DistanceCovered);
    }
}

}  // namespace
