/*
 * Carries out small scene steps for scripts and reports empty references through one path. Send,
 * SetBool and SetActive ask Need whether a reference is there; Need stays quiet for a field
 * recorded by Given and otherwise hands over to Fault, which logs a key once. A script has to call
 * Given for its set fields before a step can find them empty, or a later loss is logged as a field
 * never set. Both lists belong to the ScriptFields object, so once means once per object.
 */
#include "town/ScriptSteps.h"

#include <algorithm>

#include "core/GameManager.h"
#include "platform/Debug.h"

namespace {
std::string ScriptName(const Component& owner) {
    return owner.typeInfo() ? owner.typeInfo()->name : std::string("script");
}
}  // namespace

void ScriptFields::Given(std::string_view field, bool isSet) {
    if (isSet && !WasGiven(field)) given_.emplace_back(field);
}

bool ScriptFields::WasGiven(std::string_view field) const {
    return std::find(given_.begin(), given_.end(), field) != given_.end();
}

bool ScriptFields::Need(const Component& owner, bool isSet, std::string_view field, std::string_view consequence) {
    if (isSet) return true;
    if (!WasGiven(field))
        Fault(owner, field, std::string(field) + " is not set; " + std::string(consequence));
    return false;
}

void ScriptFields::Fault(const Component& owner, std::string_view key, std::string_view text) {
    // Need passes the field name as its key, so a direct Fault under that same name silences the
    // later report, and the other way round.
    if (std::find(told_.begin(), told_.end(), key) != told_.end()) return;
    told_.emplace_back(key);
    Debug::LogError(ScriptName(owner) + " on '" + owner.name() + "': " + std::string(text));
}

void ScriptFields::Send(const Component& owner, const Ref<NavAgent>& agent, std::string_view agentField,
                        const Ref<GameObject>& point, std::string_view pointField) {
    const std::string who(agentField);
    const std::string where(pointField);
    // Both checks run before the combined test, so two empty fields are both reported on the first
    // call; joining them with && would hide the second.
    const bool haveAgent = Need(owner, (bool)agent, agentField, "it is not sent to " + where);
    const bool havePoint = Need(owner, (bool)point, pointField, who + " is not sent there");
    if (haveAgent && havePoint) agent->SetDestination(point->transform()->position());
}

void ScriptFields::SetBool(const Component& owner, const Ref<Animator>& anim, std::string_view animField,
                           const char* parameter, bool value) {
    if (Need(owner, (bool)anim, animField,
             std::string("its \"") + parameter + "\" is not set " + (value ? "on" : "off")))
        anim->SetBool(parameter, value);
}

void ScriptFields::SetActive(const Component& owner, const Ref<GameObject>& object, std::string_view field,
                             bool active) {
    if (Need(owner, (bool)object, field, active ? "nothing is shown" : "nothing is hidden"))
        object->SetActive(active);
}

GameObject* CreateAt(const Prefab& prefab, const GameObject& at, bool withRotation) {
    const Transform* t = at.transform();
    return Object::Instantiate(prefab, t->position(), withRotation ? t->rotation() : Quaternion::identity());
}

NavAgent* AgentOf(const GameObject& character) {
    if (NavAgent* own = character.GetComponent<NavAgent>()) return own;
    return character.GetComponentInChildren<NavAgent>();
}

void LoseMission(int reasonIndex) {
    GameManager::Instance().GameLoose(reasonIndex);
}
