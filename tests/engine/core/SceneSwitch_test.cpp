// Background scene loads and the sequences that wait on them, including a waiting behaviour
// that the very switch it waits for destroys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/Scheduler.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/SceneManager.h"
#include "platform/Sequence.h"
#include "support/EngineTest.h"

namespace {
// The ways a behaviour waits on the background load it started.
enum class Waiting { NamedCondition, WaitFor, AnyWithTimeout, AllOfTwo, NamedConditionWithTimeout };

// The operation the probe's load gave, seen from outside without keeping it alive.
std::weak_ptr<AsyncOperation> g_op;

class AsyncLoadProbe : public Behaviour {
public:
    bool resumed = false;
    bool doneWhenResumed = false;
    Sequence LoadAndWait(std::string scene, Waiting how) {
        auto op = SceneManager::LoadSceneAsync(scene);
        g_op = op;
        auto done = [op] { return op->isDone(); };
        switch (how) {
            case Waiting::NamedCondition: co_await WaitUntil(done); break;
            case Waiting::WaitFor: co_await WaitFor(op); break;
            case Waiting::AnyWithTimeout: co_await WaitForAny(WaitUntil(done), Wait(100)); break;
            case Waiting::AllOfTwo: co_await WaitForAll(WaitFor(op), WaitUntil(done)); break;
            case Waiting::NamedConditionWithTimeout: co_await WaitUntil(done, 100); break;
        }
        resumed = true;
        doneWhenResumed = op->isDone();
    }
};
LONGSHOT_COMPONENT(AsyncLoadProbe)

class SceneSwitchTest : public EngineTest {
public:
    // The smallest scene there is: one empty object.
    std::string TinyScene() {
        std::filesystem::create_directories(dataDir);
        std::string path = dataDir + "/Tiny.json";
        std::ofstream(path) << R"({"name": "Tiny", "objects": [{"name": "Only"}]})";
        return path;
    }
};

TEST_F(SceneSwitchTest, AWaiterTheSwitchDestroysEndsWithItAndTheOperationOutlivesTheSwitch) {
    const std::string scene = TinyScene();
    const struct {
        const char* what;
        Waiting how;
        bool keepOwner;  // the owner survives the load and sees it done
    } cases[] = {
        {"named condition, owner destroyed", Waiting::NamedCondition, false},
        {"WaitFor, owner destroyed", Waiting::WaitFor, false},
        {"any of condition and timeout, owner destroyed", Waiting::AnyWithTimeout, false},
        {"all of two waits, owner destroyed", Waiting::AllOfTwo, false},
        {"condition with a timeout, owner destroyed", Waiting::NamedConditionWithTimeout, false},
        {"named condition, owner kept", Waiting::NamedCondition, true},
        {"WaitFor, owner kept", Waiting::WaitFor, true},
        {"any of condition and timeout, owner kept", Waiting::AnyWithTimeout, true},
        {"all of two waits, owner kept", Waiting::AllOfTwo, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t framesBefore = Scheduler::FramesInUse();
        GameObject* go = GameObject::Create("Loader");
        if (c.keepOwner) Object::DontDestroyOnLoad(go);
        auto* probe = go->AddComponent<AsyncLoadProbe>();
        Ref<AsyncLoadProbe> ref(probe);
        probe->StartSequence(probe->LoadAndWait(scene, c.how));
        // Every case loads the same scene again; an object of the scene left shows the switch.
        Ref<GameObject> oldScene(GameObject::Create("OfTheOldScene"));
        for (int i = 0; i < 10 && oldScene; ++i) Step();
        ASSERT_FALSE(oldScene) << "the background load switched scenes";
        ASSERT_EQ(ActiveScene(), "Tiny");
        Step();  // a kept owner's wait ends on the frame after the switch
        EXPECT_EQ(bool(ref), c.keepOwner);
        if (c.keepOwner) {
            EXPECT_TRUE(ref->resumed);
            EXPECT_TRUE(ref->doneWhenResumed);
            Object::Destroy(go);
            Step();
        }
        EXPECT_TRUE(g_op.expired()) << "nothing holds the operation once its waiters have gone";
        EXPECT_EQ(Scheduler::FramesInUse(), framesBefore) << "no sequence frame is left behind";
    }
}
}  // namespace
