// The escort under attack: a client walks across town; a gunman (two, on the harder variant)
// follows him to where he stops and opens fire.
#pragma once
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"
#include "town/ScriptSteps.h"

/// Creates the protected person at StartPoint and sends him to SecondPoint; 7 s later creates the
/// attacker there and sends him after; with Level22 a second attacker comes from SpwanPoint2 10 s
/// after start. What happens on arrival is each character's own Chaser.
class Level2 : public Behaviour {
public:
    Prefab DefendPlayer;          ///< template of the protected person
    Prefab Chaser;                ///< template of the attacker
    Ref<GameObject> StartPoint;   ///< where both appear
    Ref<GameObject> SecondPoint;  ///< where both are sent
    Ref<GameObject> LastDest;     ///< where the protected person goes on to from his zone
    Ref<GameObject> SpwanPoint2;  ///< where the second attacker appears
    bool Level22 = false;         ///< the variant with a second attacker

    // Filled by the script as it creates its characters.
    Ref<GameObject> Instantiate_DefendPlayer;  ///< the protected person
    Ref<GameObject> Instantiate_ChaserPlayer;  ///< the latest attacker
    Ref<NavAgent> DefendPlayerAgent;           ///< his agent
    Ref<NavAgent> ChaserAgent;                 ///< the latest attacker's agent

    static constexpr float kFirstAttackerDelay = 7.0f;   ///< seconds from start
    static constexpr float kSecondAttackerDelay = 10.0f; ///< seconds from start, with Level22

    void Start() override;
    static void Reflect(Reflector<Level2>& r);

    /// Attackers this script has still to create (their sequences are waiting).
    int attackersToCome() const { return attackersToCome_; }

private:
    Sequence FirstAttacker();
    Sequence SecondAttacker();
    void CreateAttacker(const Ref<GameObject>& at, const char* atField);
    ScriptFields fields_;
    int attackersToCome_ = 0;
};
