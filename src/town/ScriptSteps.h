// What the missions' own scripts share: sending a character to a point, flipping a flag on a
// state machine, creating a character or effect at a point, noticing a checkpoint, ending the
// mission, and telling the designer once about a field left empty.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"

/// The designer fields of one script as it meets them. A reference set when the script woke and
/// empty later has lost its target (a shot removes a character's agent): the step is skipped
/// quietly. A reference never set is the designer's slip: one error per field,
/// "<script> on '<object>': <field> is not set; <consequence>", and the step is skipped.
class ScriptFields {
public:
    /// Notes that a reference field was set when the script woke.
    void Given(std::string_view field, bool isSet);
    /// True when the value is there; otherwise reports it as above and gives false.
    bool Need(const Component& owner, bool isSet, std::string_view field, std::string_view consequence);
    /// Logs a fault of the script's data once per key: "<script> on '<object>': <text>".
    void Fault(const Component& owner, std::string_view key, std::string_view text);

    /// Sends agent to where point stands now; each missing side is reported as above.
    void Send(const Component& owner, const Ref<NavAgent>& agent, std::string_view agentField,
              const Ref<GameObject>& point, std::string_view pointField);
    /// Sets a bool parameter of a state machine; a missing one is reported as above.
    void SetBool(const Component& owner, const Ref<Animator>& anim, std::string_view animField,
                 const char* parameter, bool value);
    /// Activates or deactivates an object; a missing one is reported as above.
    void SetActive(const Component& owner, const Ref<GameObject>& object, std::string_view field, bool active);
    /// The entry i of a list field, or null (an index past the end reported once as a fault).
    template <class T>
    T* Entry(const Component& owner, const std::vector<Ref<T>>& list, std::string_view field, size_t i,
             std::string_view consequence);

private:
    bool WasGiven(std::string_view field) const;
    std::vector<std::string> given_;
    std::vector<std::string> told_;
};

/// True when other belongs to an object carrying tag: a checkpoint of the scene ("2", "3").
inline bool IsCheckpoint(const Collider* other, std::string_view tag) {
    return other && other->CompareTag(tag);
}

/// True when the character of this state machine is dead: no longer active and enabled.
inline bool IsDead(const Animator& anim) {
    return !anim.isActiveAndEnabled();
}

/// A copy of the template at the top of the scene, at the position of at and at its rotation
/// (or upright, facing world forward).
GameObject* CreateAt(const Prefab& prefab, const GameObject& at, bool withRotation = true);

/// The navigation agent of a character made from a template: on its root, else below it.
NavAgent* AgentOf(const GameObject& character);

/// Ends the mission as lost for the reason shown on the end screen (2 the protected person
/// killed, 3 the bomb, 4 a target escaped, 5 the thief got away).
void LoseMission(int reasonIndex);

template <class T>
T* ScriptFields::Entry(const Component& owner, const std::vector<Ref<T>>& list, std::string_view field,
                       size_t i, std::string_view consequence) {
    const std::string name = std::string(field) + "[" + std::to_string(i) + "]";
    if (i >= list.size()) {
        Fault(owner, name,
              name + " is missing (" + std::string(field) + " has " + std::to_string(list.size()) +
                  (list.size() == 1 ? " entry" : " entries") + "); " + std::string(consequence));
        return nullptr;
    }
    if (!Need(owner, (bool)list[i], name, consequence)) return nullptr;
    return list[i].get();
}
