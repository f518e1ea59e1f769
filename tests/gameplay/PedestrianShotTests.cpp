// Shooting one of the town's walkers loses the mission, by the bullet's look-ahead ray and by its
// contact alike, though the walkers of a pedestrian network carry no navigation agent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/IMissionController.h"
#include "gameplay/Handler.h"
#include "gameplay/Move_SlowMo.h"
#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "support/GameTest.h"
#include "town/Pedestrian.h"

namespace {

// Takes the mission controller's place on the object tagged GameController. It keeps every reason
// it is given, in order, so that a loss reported twice can be told from a loss reported once.
class LossCounter : public Behaviour, public IMissionController {
public:
    std::vector<int> checks;
    void OnLevelCheck(int reasonIndex) override { checks.push_back(reasonIndex); }
    void SetTimerPaused(bool) override {}
};

// Sits on the bullet and reports its end through a flag kept outside it, which can still be read
// once the bullet is gone. The pointer must be set before the object is destroyed, as OnDestroy
// writes through it unchecked.
struct Probe : public Behaviour {
    bool* gone = nullptr;
    void OnDestroy() override { *gone = true; }
};

class PedestrianShot : public GameTest {
protected:
    // Clears the objects, the clock and the session first, so no loss or slow motion carries over
    // from the case before. Pointers from an earlier build are dead after DestroyAll, and the
    // members are all assigned anew here. The walker's name goes into the scene text as the prefab
    // to load.
    void Build(const std::string& walker) {
        DestroyAll();
        ResetTime();
        GameSession::Reset();
        LoadSceneText(R"({"objects": [{"name": "Ground", "position": [0, -0.1, 0], "scale": [80, 0.2, 120],
            "components": [{"type": "BoxCollider"}]},
            {"prefab": ")" + walker + R"(", "name": "Walker", "position": [0, 0, 40], "rotation": [0, 90, 0]}]})");
        GameObject* h = GameObject::Create("Handler");
        handler = h->AddComponent<Handler>();
        handler->GunView = GameObject::Create("GunView")->AddComponent<Camera>();
        GameObject* ctrl = GameObject::Create("GameController");
        ctrl->SetTag("GameController");
        controller = ctrl->AddComponent<LossCounter>();
        // Set by hand, because no rifle runs in this scene. Distance matches the 40 units from
        // which the ray cases fire.
        handler->Distance = 40;
        handler->firstDistance = 2;
        handler->Second = 34;
        Step(2);
        walkerObject = GameObject::Find("Walker");
    }

    // Fires the shipped bullet from 40 units south at the walker's chest, as the rifle does.
    Move_SlowMo* Fire(Transform* goal, Vector3 from) {
        // The bullet is turned to look from its start to the goal, so the two points must differ.
        // A failed instantiation gives null, which the test asserts on.
        Prefab bullet = Prefab::Load("bullet_slowmo");
        GameObject* go = Object::Instantiate(bullet, from, Quaternion::LookRotation(goal->position() - from));
        if (!go) return nullptr;
        auto* b = go->GetComponent<Move_SlowMo>();
        b->pointtomove = goal;
        // Cleared before the probe goes on; a flag left from the previous case's bullet would end
        // FlyOut before this one had flown.
        gone = false;
        go->AddComponent<Probe>()->gone = &gone;
        return b;
    }

    bool FlyOut() {
        // The limit turns a bullet that never ends into a failed assertion instead of an endless
        // loop. A bullet already destroyed returns true with no frame stepped.
        for (int i = 0; i < 4000 && !gone; ++i) Step(1);
        return gone;
    }

    int Losses() const {
        int n = 0;
        // Counts reason 1 alone: checks of 1, 3, 1 would give 2.
        for (int c : controller->checks) n += c == 1;
        return n;
    }

    Handler* handler = nullptr;
    LossCounter* controller = nullptr;
    GameObject* walkerObject = nullptr;
    bool gone = false;
};

TEST_F(PedestrianShot, AWalkerOfTheNetworkShotLosesTheMissionOnEveryPath) {
    struct Case {
        const char* walker;
        bool byContact;
    };
    const Case cases[] = {
        {"passerby_office", false}, {"passerby_office", true}, {"stroller_grandma", false}, {"passerby_jogger", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.walker) + (c.byContact ? ", contact" : ", ray"));
        Build(c.walker);
        ASSERT_NE(walkerObject, nullptr);
        ASSERT_NE(walkerObject->GetComponent<PedestrianSystem::Pedestrian>(), nullptr);
        // The premise of the test: with an agent on the walker, the loss could come about through
        // the agent and the case would prove nothing about the network's walkers.
        ASSERT_EQ(walkerObject->GetComponentInChildren<NavAgent>(), nullptr) << "the network's walkers have no agent";
        Transform* chest = walkerObject->transform()->Find("Hips/Chest");
        ASSERT_NE(chest, nullptr);
        Move_SlowMo* b = Fire(chest, chest->position() + Vector3{0, 0, c.byContact ? -30.0f : -40.0f});
        ASSERT_NE(b, nullptr);
        if (c.byContact) {
            // A contact in a physics step before the ray has seen the chest.
            Step(20);
            // The contact is filled in from the chest's own collider and handed straight to the
            // bullet, so this path doesn't hang on when the physics would have reported it.
            Collision contact;
            Collider* col = chest->GetComponent<Collider>();
            contact.collider = col;
            contact.gameObject = col->gameObject();
            contact.rigidbody = col->attachedRigidbody();
            contact.transform = col->transform();
            ContactPoint cp;
            cp.point = chest->position();
            contact.contacts.push_back(cp);
            b->OnCollisionEnter(contact);
        }
        // Losses are counted once the bullet has gone, so a second report later in the same flight
        // would be caught as well.
        ASSERT_TRUE(FlyOut());
        EXPECT_EQ(Losses(), 1) << "one loss, reason 1";
        EXPECT_FALSE(walkerObject->GetComponent<Animator>()->enabled()) << "the kill signal";
        EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
        // A dead walker walks no more.
        const Vector3 at = walkerObject->transform()->position();
        Step(30);
        EXPECT_LT(Vector3::Distance(walkerObject->transform()->position(), at), 1e-4f);
    }
}

}  // namespace
