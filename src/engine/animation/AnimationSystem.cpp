#include "engine/animation/AnimationSystem.h"

#include "engine/EngineSystem.h"
#include "platform/Animation.h"

namespace animation {

// Never freed: components may still unregister while statics are torn down at exit.
std::vector<Animator*>& MutableAnimators() {
    static auto* v = new std::vector<Animator*>();
    return *v;
}
std::vector<ClipPlayer*>& MutableClipPlayers() {
    static auto* v = new std::vector<ClipPlayer*>();
    return *v;
}
const std::vector<Animator*>& AllAnimators() { return MutableAnimators(); }
const std::vector<ClipPlayer*>& AllClipPlayers() { return MutableClipPlayers(); }

void AdvanceAll(float dt) {
    // Indexing, not iterators: nothing here calls game code, but stay safe if a list grows meanwhile.
    auto& as = MutableAnimators();
    for (size_t i = 0; i < as.size(); ++i)
        if (as[i]->isActiveAndEnabled() && !as[i]->destroyRequested()) as[i]->Advance(dt);
    auto& cs = MutableClipPlayers();
    for (size_t i = 0; i < cs.size(); ++i)
        if (cs[i]->isActiveAndEnabled() && !cs[i]->destroyRequested()) cs[i]->Advance(dt);
}

}  // namespace animation

namespace {
class AnimationSystem final : public EngineSystem {
public:
    const char* systemName() const override { return "animation"; }
    void Animate(float dt) override { animation::AdvanceAll(dt); }
};
AnimationSystem g_animationSystem;
const bool kRegistered = RegisterEngineSystem(&g_animationSystem, SystemOrder::Animation);
}  // namespace
