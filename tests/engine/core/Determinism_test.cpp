/*
 * Plays one small scene twice with the same seed and once with another, then compares the world's
 * state hashes after 300 steps, which must agree only where the seeds do because the drifters move
 * by the shared random generator.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "platform/Object.h"
#include "platform/Random.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "platform/Time.h"
#include "support/EngineTest.h"

namespace {
// Wanders by random steps and sometimes hides: enough state for the hash to notice any drift.
class Drifter : public Behaviour {
public:
    float step = 0.5f;
    void Update() override {
        transform()->Translate({Random::Range(-step, step), 0, Random::Range(-step, step)});
        if (Random::Range(0, 100) == 0) gameObject()->SetActive(false);
    }
    static void Reflect(Reflector<Drifter>& r) { r.field("step", &Drifter::step); }
};
LONGSHOT_COMPONENT(Drifter)

class DeterminismTest : public EngineTest {
public:
    std::string Run(uint64_t seed) {
        // Objects, clock and generator all return to a known start before the scene is loaded;
        // anything left from the run before could reach the hash.
        World::Get().DestroyAll();
        World::Get().ResetTime();
        Random::InitState(seed);
        LoadSceneText(R"({"objects": [
            {"name": "A", "components": [{"type": "Drifter"}]},
            {"name": "B", "components": [{"type": "Drifter", "fields": {"step": 2}}]},
            {"name": "C", "children": [{"name": "D", "components": [{"type": "Drifter"}]}]}]})");
        Step(300);
        return World::Get().StateHash();
    }
};

TEST_F(DeterminismTest, SameSeedSameRunDifferentSeedDifferentRun) {
    std::string a = Run(99), b = Run(99), c = Run(100);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}
}  // namespace
