// The rifle's rounds and shot effects as shipped: every bullet-time bullet wired the same way
// in its own skin, the plain round stopping at what it meets, the case falling and resting, and
// the flash and the blood going away by themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gameplay/Move_SlowMo.h"
#include "gameplay/PlainBullet.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/FollowCamera.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Particles.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "support/EngineTest.h"

namespace {

class BulletPrefab : public EngineTest {
protected:
    GameObject* Make(const std::string& name, Vector3 at = {}, Quaternion rot = Quaternion::identity()) {
        Prefab p = Prefab::Load(name);
        if (!p) {
            ADD_FAILURE() << name << " does not load: " << logs.Dump();
            return nullptr;
        }
        return Object::Instantiate(p, at, rot);
    }
    static std::string MaterialOf(GameObject* go) {
        MeshRenderer* r = go ? go->GetComponent<MeshRenderer>() : nullptr;
        return r && !r->materials.empty() && r->materials[0] ? r->materials[0]->name : "";
    }
};

// The bullet-time bullet and its six skins, in the rifle's skin order: the same rig, the skin
// on the flying bullet and on the one seated in the brass case.
TEST_F(BulletPrefab, BulletTimeBulletsAreWiredAlikeInTheirSkins) {
    struct Case {
        const char* prefab;
        const char* skin;
    };
    const Case cases[] = {
        {"bullet_slowmo", "bullet_jacket"},          {"bullet_slowmo_brass", "bullet_brass"},
        {"bullet_slowmo_silver", "bullet_silver"},   {"bullet_slowmo_copper", "bullet_copper"},
        {"bullet_slowmo_black", "bullet_black"},     {"bullet_slowmo_camo", "bullet_camo"},
        {"bullet_slowmo_tracer", "bullet_tracer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefab);
        GameObject* go = Make(c.prefab);
        ASSERT_NE(go, nullptr);
        Move_SlowMo* b = go->GetComponent<Move_SlowMo>();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(go->layer(), Physics::kIgnoreRaycastLayer) << "the aim ray would see the bullet";
        Rigidbody* body = go->GetComponent<Rigidbody>();
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->isKinematic());
        EXPECT_NE(go->GetComponent<Collider>(), nullptr) << "no contacts without a collider";
        EXPECT_EQ(b->mask, 1 << Physics::kCharacterLayer);

        ASSERT_TRUE(b->Anim);
        EXPECT_EQ(b->Anim->gameObject(), go);
        EXPECT_TRUE(b->Anim->HasParameter("First") && b->Anim->HasParameter("Second") && b->Anim->HasParameter("third"));
        ASSERT_TRUE(b->_Camera);
        EXPECT_FALSE(b->_Camera->activeSelf());
        EXPECT_TRUE(b->_Camera->transform()->IsChildOf(go->transform()));
        EXPECT_NE(b->_Camera->GetComponent<Camera>(), nullptr);
        EXPECT_NE(b->_Camera->GetComponent<SmoothFollow>(), nullptr);
        ASSERT_TRUE(b->CameraAnim);
        EXPECT_EQ(b->CameraAnim->gameObject(), b->_Camera.get());
        EXPECT_FALSE(b->CameraAnim->enabled());
        ASSERT_TRUE(b->Source);
        EXPECT_FALSE(b->Source->enabled());
        ASSERT_TRUE(b->Source->clip);
        EXPECT_EQ(b->Source->clip->name(), "synth:whoosh");
        EXPECT_TRUE(b->BloodParticles);
        ASSERT_TRUE(b->BulletLow);
        EXPECT_TRUE(b->BulletLow->activeSelf());

        ASSERT_TRUE(b->Renderer);
        EXPECT_FALSE(b->Renderer->activeSelf());
        EXPECT_NE(b->Renderer->GetComponent<Tracer>(), nullptr) << "the flying bullet leaves no trail";
        EXPECT_EQ(MaterialOf(b->Renderer.get()), c.skin);
        ASSERT_EQ(b->BackSheels.size(), 2u);
        ASSERT_TRUE(b->BackSheels[0] && b->BackSheels[1]);
        EXPECT_EQ(MaterialOf(b->BackSheels[0]->gameObject()), "bullet_brass") << "the case";
        EXPECT_EQ(MaterialOf(b->BackSheels[1]->gameObject()), c.skin) << "the seated bullet";
        // The flying bullet's tip leads: it is at the front of the object, the case behind it.
        Bounds flying = b->Renderer->GetComponent<MeshRenderer>()->worldBounds();
        Bounds cased = b->BackSheels[0]->worldBounds();
        EXPECT_NEAR(flying.max().z, 0.0f, 0.005f);
        EXPECT_LT(cased.max().z, flying.min().z + 0.02f);
        Destroy(go);
        FlushEndOfFrame();
    }
}

// The plain round flies straight at its speed, passes through trigger zones and stops at the
// first solid collider, where it stays.
TEST_F(BulletPrefab, PlainRoundStopsAtTheFirstSolidCollider) {
    GameObject* zone = GameObject::Create("Zone");
    zone->transform()->SetPosition({0, 1, 10});
    BoxCollider* z = zone->AddComponent<BoxCollider>();
    z->SetSize({4, 4, 4});
    z->SetIsTrigger(true);
    GameObject* wall = GameObject::Create("Wall");
    wall->transform()->SetPosition({0, 1, 40.5f});
    wall->AddComponent<BoxCollider>()->SetSize({4, 4, 1});

    GameObject* round = Make("bullet_plain", {0, 1, 0});
    ASSERT_NE(round, nullptr);
    PlainBullet* p = round->GetComponent<PlainBullet>();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(round->GetComponentInChildren<Tracer>(), nullptr);
    Step(1);
    EXPECT_NEAR(round->transform()->position().z, p->speed / 60, 1e-3f);
    Step(60);
    EXPECT_TRUE(p->stopped());
    EXPECT_NEAR(round->transform()->position().z, 40.0f, 0.01f) << "not stopped at the wall's face";
    Step(10);
    EXPECT_NEAR(round->transform()->position().z, 40.0f, 0.01f);
}

// A round that meets nothing stops at its range; a paused game holds it where it is.
TEST_F(BulletPrefab, PlainRoundKeepsToItsRangeAndToGameTime) {
    GameObject* round = Make("bullet_plain");
    ASSERT_NE(round, nullptr);
    PlainBullet* p = round->GetComponent<PlainBullet>();
    p->range = 20;
    Time::SetTimeScale(0);
    Step(5);
    EXPECT_EQ(round->transform()->position().z, 0.0f);
    EXPECT_FALSE(p->stopped());
    Time::SetTimeScale(1);
    Step(30);
    EXPECT_TRUE(p->stopped());
    EXPECT_NEAR(round->transform()->position().z, 20.0f, 1e-3f);
}

// The ejected case flies out, falls and lies on the ground it hits.
TEST_F(BulletPrefab, ShellCaseFallsAndRests) {
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({10, 1, 10});
    GameObject* shell = Make("shell_case", {0, 1, 0});
    ASSERT_NE(shell, nullptr);
    Rigidbody* body = shell->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->isKinematic());
    EXPECT_NE(shell->GetComponentInChildren<MeshRenderer>(), nullptr);
    Step(1, 0.02);
    body->AddForce({2, 0, 0}, ForceMode::Force);  // as the rifle ejects it
    Step(240, 0.02);
    // Lying on the ground: its axis about its own radius (6 mm) above the surface.
    Vector3 at = shell->transform()->position();
    EXPECT_GT(at.y, 0.0f) << "sank into the ground";
    EXPECT_LT(at.y, 0.015f) << "not lying on the ground";
    EXPECT_GT(at.x, 0.5f) << "not thrown out sideways";
    EXPECT_LT(std::abs(shell->transform()->forward().y), 0.2f) << "not lying on its side";
}

// The muzzle flash and the blood are short effects with no collider, that remove themselves.
TEST_F(BulletPrefab, FlashAndBloodAreShortAndRemoveThemselves) {
    struct Case {
        const char* prefab;
        float within;        // game seconds by which it is gone
        bool darkRed;        // colour of its particles at birth
    };
    const Case cases[] = {
        {"muzzle_flash", 1.0f, false},
        {"blood_fx", 1.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefab);
        GameObject* go = Make(c.prefab, {0, 1, 0});
        ASSERT_NE(go, nullptr);
        Ref<GameObject> ref = go;
        EXPECT_TRUE(go->GetComponentsInChildren<Collider>().empty());
        auto emitters = go->GetComponentsInChildren<ParticleEmitter>();
        ASSERT_FALSE(emitters.empty());
        for (ParticleEmitter* e : emitters) {
            EXPECT_TRUE(e->destroyWhenFinished);
            if (c.darkRed) {
                EXPECT_GT(e->startColor.r, 2 * e->startColor.g);
                EXPECT_LT(e->startColor.r, 0.7f);
            } else {
                EXPECT_GT(e->startColor.r + e->startColor.g, 1.2f) << "a flash is bright";
            }
        }
        Step(2);
        EXPECT_GT(emitters[0]->particleCount(), 0);
        StepSeconds(c.within);
        EXPECT_FALSE(ref) << "still there after " << c.within << " s";
    }
}

}  // namespace
