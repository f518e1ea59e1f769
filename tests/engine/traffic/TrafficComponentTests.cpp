// The traffic objects in a scene: switching by activation as the gameplay handler and Level4 do,
// car bodies a ray stops on, people on a zebra holding the cars, the seed, and bad set-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/World.h"
#include "engine/traffic/TrafficSystem.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Traffic.h"
#include "support/EngineTest.h"

namespace {

constexpr const char* kGround =
    R"({"name": "Ground", "position": [0, -0.15, 0], "components": [{"type": "BoxCollider", "fields": {"size": [600, 0.3, 600]}}]})";

class TrafficTest : public EngineTest {
protected:
    /// The ground and the shipped traffic prefab (both its objects off), plus extra objects.
    void LoadTown(const std::string& extra = "", const std::string& overrides = "") {
        World::Get().NotifySceneUnloading();
        World::Get().DestroyAll();
        std::string traffic = R"({"prefab": "traffic", "id": "traffic")";
        if (!overrides.empty()) traffic += R"(, "overrides": )" + overrides;
        traffic += "}";
        auto roots = LoadSceneText(R"({"objects": [)" + std::string(kGround) + ", " + traffic + extra + "]}");
        ASSERT_FALSE(roots.empty());
        GameObject* root = GameObject::Find("Traffic");
        ASSERT_TRUE(root);
        managerObject = root->transform()->Find("TrafficManager")->gameObject();
        spawnerObject = root->transform()->Find("TrafficSpawner")->gameObject();
        manager = managerObject->GetComponent<TrafficManager>();
        spawner = spawnerObject->GetComponent<TrafficSpawner>();
        ASSERT_TRUE(manager && spawner);
    }
    /// Both on, the way the handler does it for a level with traffic: spawner first.
    void SwitchOn() {
        spawnerObject->SetActive(true);
        managerObject->SetActive(true);
    }
    /// The simulation behind the manager.
    TrafficSim* Sim() {
        TrafficRun* run = TrafficSystem::Get().RunOf(manager);
        return run ? run->sim.get() : nullptr;
    }
    int LaneNamed(const std::string& name) {
        const auto& lanes = Sim()->network().lanes;
        for (size_t i = 0; i < lanes.size(); ++i)
            if (lanes[i].name == name) return (int)i;
        ADD_FAILURE() << "no lane " << name;
        return -1;
    }
    /// Bodies under the manager: those on the road are drawn, the others parked out of reach
    /// with their renderers off; false when one is neither.
    bool BodiesMatchTheRoad(int& onRoad) {
        onRoad = 0;
        for (Transform* t : managerObject->transform()->children()) {
            std::vector<Behaviour*> drawn;
            for (Behaviour* b : t->gameObject()->GetComponentsInChildren<Behaviour>(true))
                if (!dynamic_cast<Collider*>(b)) drawn.push_back(b);
            const bool parked = t->position().y < -100;
            for (Behaviour* b : drawn)
                if (b->enabled() == parked) return false;
            onRoad += parked ? 0 : 1;
        }
        return true;
    }
    GameObject* managerObject = nullptr;
    GameObject* spawnerObject = nullptr;
    TrafficManager* manager = nullptr;
    TrafficSpawner* spawner = nullptr;
};

}  // namespace

TEST_F(TrafficTest, TheObjectsSwitchTheTrafficOnAndOff) {
    LoadTown();
    Step(10);
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->carCount(), 0);
    EXPECT_EQ(managerObject->transform()->childCount(), 0) << "no body is made before the traffic first runs";

    SwitchOn();
    Step();
    ASSERT_TRUE(manager->isRunning());
    EXPECT_EQ(manager->carCount(), spawner->initialCars) << "the streets are filled the first frame";
    EXPECT_EQ(managerObject->transform()->childCount(), manager->maxCars);
    int onRoad = 0;
    EXPECT_TRUE(BodiesMatchTheRoad(onRoad));
    EXPECT_EQ(onRoad, manager->carCount());
    TrafficCarInfo first;
    ASSERT_TRUE(manager->GetCar(0, first));
    StepSeconds(3);
    TrafficCarInfo later;
    ASSERT_TRUE(manager->GetCar(0, later));

    // The spawner off: the cars on the road drive on and leave, and none come in.
    const int entered = manager->carsEntered();
    spawnerObject->SetActive(false);
    StepSeconds(120);
    EXPECT_EQ(manager->carsEntered(), entered);
    EXPECT_GT(manager->carsLeft(), 0);
    EXPECT_EQ(manager->carCount(), entered - manager->carsLeft());
    EXPECT_TRUE(BodiesMatchTheRoad(onRoad));
    EXPECT_EQ(onRoad, manager->carCount());

    // The manager off: every car leaves the road at once, the bodies go with its object.
    managerObject->SetActive(false);
    Step();
    EXPECT_EQ(manager->carCount(), 0);
    EXPECT_FALSE(manager->isRunning());
    for (Transform* t : managerObject->transform()->children()) EXPECT_FALSE(t->gameObject()->activeInHierarchy());

    // Both on again: a new fill of the same bodies.
    SwitchOn();
    Step();
    EXPECT_EQ(manager->carCount(), spawner->initialCars);
    EXPECT_EQ(manager->carsEntered(), spawner->initialCars) << "a new run counts anew";
    EXPECT_EQ(managerObject->transform()->childCount(), manager->maxCars) << "the bodies are reused";
    EXPECT_TRUE(BodiesMatchTheRoad(onRoad));
}

TEST_F(TrafficTest, SwitchedOffBeforeItEverRanNothingDrives) {
    // Level4 switches both objects off when it wakes; a level without traffic never switches
    // them on. Either way not one car is made.
    LoadTown();
    SwitchOn();
    spawnerObject->SetActive(false);
    managerObject->SetActive(false);
    Step(30);
    EXPECT_EQ(manager->carCount(), 0);
    EXPECT_EQ(managerObject->transform()->childCount(), 0);
    // The manager alone, without its spawner: it runs, but the streets stay empty.
    managerObject->SetActive(true);
    Step(30);
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(manager->carCount(), 0);
}

TEST_F(TrafficTest, ARayStopsOnACar) {
    // Nothing but the ground and the cars here: a ray from straight above meets each car's roof,
    // and one from the kerb side at door height meets the first car it comes to.
    LoadTown();
    SwitchOn();
    Step();
    ASSERT_GT(manager->carCount(), 0);
    const float roof = (0.82f + 1.62f / 2) * 0.85f;  // the collider of the traffic car, scaled
    for (int i = 0; i < manager->carCount(); ++i) {
        TrafficCarInfo car;
        ASSERT_TRUE(manager->GetCar(i, car));
        ASSERT_TRUE(car.body);
        // The body (its +x is its bonnet) faces the way the car drives.
        EXPECT_NEAR(Vector3::Dot(car.body->transform()->right(), car.forward), 1.0f, 1e-3f) << "car " << i;
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(car.position + Vector3{0, 30, 0}, {0, -1, 0}, hit, 50)) << "car " << i;
        ASSERT_TRUE(hit.transform);
        EXPECT_TRUE(hit.transform->IsChildOf(car.body->transform())) << "car " << i;
        EXPECT_NEAR(hit.point.y, roof, 0.02f) << "car " << i;
        const Vector3 side{car.forward.z, 0, -car.forward.x};  // its right, the kerb side
        ASSERT_TRUE(Physics::Raycast(car.position + side * 1.6f + Vector3{0, 0.8f, 0}, side * -1.0f, hit, 10))
            << "car " << i;
        EXPECT_TRUE(hit.transform->IsChildOf(car.body->transform())) << "car " << i;
    }
}

TEST_F(TrafficTest, PeopleOnTheZebraHoldTheCars) {
    // The eastbound lane of the street between the tower and the square runs over the zebra
    // at x = 0; something stands on the stripes, a car comes.
    struct Case {
        const char* what;
        std::string object;
        bool holds;
    } cases[] = {
        {"a body on the character layer", R"({"name": "P", "layer": 11, "position": [0, 0.9, -22.9],
            "components": [{"type": "BoxCollider", "fields": {"size": [0.5, 1.8, 0.5]}}]})", true},
        {"anything tagged Pedestrian", R"({"name": "P", "tag": "Pedestrian", "position": [0.5, 0.9, -21],
            "components": [{"type": "BoxCollider", "fields": {"size": [0.5, 1.8, 0.5]}}]})", true},
        {"a character whose limbs sleep", R"({"name": "P", "position": [-0.5, 0, -24.5],
            "components": [{"type": "Rigidbody", "fields": {"isKinematic": true}}], "children": [
            {"name": "Hips", "layer": 11, "position": [0, 0.95, 0], "components": [
              {"type": "Rigidbody", "fields": {"startAsleep": true}},
              {"type": "BoxCollider", "fields": {"size": [0.34, 0.2, 0.21]}}]}]})", true},
        {"a box that is nobody", R"({"name": "P", "position": [0, 0.9, -22.9],
            "components": [{"type": "BoxCollider", "fields": {"size": [0.5, 1.8, 0.5]}}]})", false},
        {"a pedestrian on the pavement well away", R"({"name": "P", "layer": 11, "position": [6, 1.05, -27.5],
            "components": [{"type": "BoxCollider", "fields": {"size": [0.5, 1.8, 0.5]}}]})", false},
    };
    for (const Case& c : cases) {
        LoadTown(", " + c.object, R"({"TrafficManager": {"TrafficManager": {"seed": 3}}})");
        managerObject->SetActive(true);
        Step();
        ASSERT_TRUE(Sim()) << c.what;
        const int lane = LaneNamed("Road_ZM22_E_M22P22");
        ASSERT_GE(lane, 0);
        const float stop = Sim()->network().lanes[(size_t)lane].crossings.at(0).stop;
        const int car = Sim()->Place(lane, stop - 8, 6);
        ASSERT_GE(car, 0) << c.what;
        StepSeconds(6);
        const TrafficCar& state = Sim()->car(car);
        if (c.holds) {
            EXPECT_TRUE(state.active && state.lane == lane && state.s <= stop && state.v < 0.05f) << c.what;
            EXPECT_EQ(state.hold, TrafficHold::Crossing) << c.what;
            GameObject::Find("P")->SetActive(false);
            StepSeconds(4);
            EXPECT_TRUE(!state.active || state.lane != lane || state.s > stop + 6) << c.what << ": clear, it goes on";
        } else {
            EXPECT_TRUE(!state.active || state.lane != lane || state.s > stop + 6) << c.what << ": nothing held it";
        }
    }
}

TEST_F(TrafficTest, TheSeedDecidesTheTraffic) {
    // seed 0: the run's draws come from Random, once, when the manager comes on.
    auto run = [&](uint64_t randomSeed) {
        LoadTown();
        Random::InitState(randomSeed);
        SwitchOn();
        StepSeconds(5);
        std::vector<float> state;
        TrafficCarInfo car;
        for (int i = 0; manager->GetCar(i, car); ++i) {
            state.push_back(car.position.x);
            state.push_back(car.position.z);
        }
        return state;
    };
    const auto a = run(42), b = run(42), c = run(43);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(TrafficTest, ASetUpThatCannotDriveSaysWhyOnceAndStaysOff) {
    struct Case {
        std::string overrides;
        const char* message;
    } cases[] = {
        {R"({"TrafficManager": {"TrafficManager": {"lanes": "traffic/nowhere.json"}}})",
         "cannot read the lane file content/traffic/nowhere.json"},
        {R"({"TrafficManager": {"TrafficManager": {"lanes": "../secrets.json"}}})", "must be a path inside content/"},
        {R"({"TrafficManager": {"TrafficManager": {"carPrefabs": []}}})", "carPrefabs holds no car"},
    };
    for (const Case& c : cases) {
        logs.Clear();
        LoadTown("", c.overrides);
        SwitchOn();
        Step(20);
        EXPECT_EQ(manager->carCount(), 0) << c.message;
        EXPECT_FALSE(manager->isRunning()) << c.message;
        EXPECT_EQ(logs.Count(LogLevel::Error, c.message), 1) << logs.Dump();
    }
}

TEST_F(TrafficTest, ACarBodyDestroyedFromOutsideLeavesTheRoadForGood) {
    LoadTown();
    SwitchOn();
    Step();
    TrafficCarInfo car;
    ASSERT_TRUE(manager->GetCar(0, car));
    const int before = manager->carCount();
    Object::Destroy(car.body.get());
    Step(3);
    EXPECT_EQ(manager->carCount(), before - 1);
    EXPECT_EQ(logs.Count(LogLevel::Warning, "a car body was destroyed from outside"), 1);
    StepSeconds(20);
    for (int i = 0; manager->GetCar(i, car); ++i) EXPECT_TRUE(car.body) << "no car drives without a body";
    // The manager's own end takes its bodies with it, even when only the component goes.
    Object::Destroy(manager);
    Step();
    EXPECT_EQ(managerObject->transform()->childCount(), 0);
}
