// Small builders shared by the physics tests: objects with one collider, an event recorder,
// and a fixture that puts the world's settings back between tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Mesh.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "support/EngineTest.h"

/// One physics callback as a behaviour saw it.
struct PhysicsEvent {
    std::string kind;    // "enter", "stay", "exit", "collision"
    std::string self;    // receiving object
    std::string other;   // other collider's object
    int step;            // fixed step counter at delivery
};

/// Records every trigger and collision callback of its object.
class EventRecorder : public Behaviour {
public:
    std::vector<PhysicsEvent>* log = nullptr;
    int* step = nullptr;
    std::vector<Collision> collisions;
    void OnTriggerEnter(Collider* other) override { Add("enter", other); }
    void OnTriggerStay(Collider* other) override { Add("stay", other); }
    void OnTriggerExit(Collider* other) override { Add("exit", other); }
    void OnCollisionEnter(const Collision& c) override {
        collisions.push_back(c);
        Add("collision", c.collider.get());
    }
    void FixedUpdate() override {}

private:
    void Add(const char* kind, Collider* other) {
        if (log) log->push_back({kind, gameObject()->name(), other ? other->gameObject()->name() : "?", step ? *step : 0});
    }
};

/// Counts fixed steps (runs before the physics step of the same fixed step).
class StepCounter : public Behaviour {
public:
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

class PhysicsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Physics::ResetLayerCollisions();
        Physics::SetGravity({0, -9.81f, 0});
    }
    void TearDown() override {
        EngineTest::TearDown();
        Physics::ResetLayerCollisions();
        Physics::SetGravity({0, -9.81f, 0});
    }

    /// Runs n frames of exactly one fixed step each.
    void FixedSteps(int n) { Step(n, 0.02); }

    GameObject* Make(const std::string& name, Vector3 pos, Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name, parent);
        go->transform()->SetPosition(pos);
        return go;
    }
    BoxCollider* Box(const std::string& name, Vector3 pos, Vector3 size, int layer = 0, Transform* parent = nullptr) {
        GameObject* go = Make(name, pos, parent);
        go->SetLayer(layer);
        auto* c = go->AddComponent<BoxCollider>();
        c->SetSize(size);
        return c;
    }
    SphereCollider* Sphere(const std::string& name, Vector3 pos, float radius, int layer = 0) {
        GameObject* go = Make(name, pos);
        go->SetLayer(layer);
        auto* c = go->AddComponent<SphereCollider>();
        c->SetRadius(radius);
        return c;
    }
    /// A flat square of side 2*half facing +Y at height y, as hand-made triangles.
    static std::shared_ptr<const Mesh> GroundMesh(float half) {
        auto m = std::make_shared<Mesh>();
        m->name = "ground";
        m->vertices = {{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}};
        m->indices = {0, 1, 2, 0, 2, 3};
        return m;
    }
};
