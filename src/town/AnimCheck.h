// Panic around a dead character: when its state machine goes off, the people close by start running.
#pragma once
#include "platform/Animation.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

/// Watches a character's state machine; the first frame it is off, the character's own agent
/// goes and every character within radius on the Mask layers runs ("Run" true, agent speed 2).
class AnimCheck : public Behaviour {
public:
    Ref<Animator> Anim;  ///< the character's state machine: its switching off is the kill signal
    int Mask = 0;        ///< layers of the characters to alarm (bit per layer; -1 every layer)
    float radius = 0;    ///< reach of the alarm, units
    bool once = true;    ///< set at start; cleared when the alarm has gone off

    void Start() override;
    void Update() override;
    static void Reflect(Reflector<AnimCheck>& r);

private:
    void Alarm();
    bool reportedMissing_ = false;
};
