/*
 * Switches a character's limbs between hanging still and falling. Start gathers the bodies and
 * puts them to sleep; EnableRigidBody works only on that list, so a call before Start changes
 * nothing.
 */
#include "town/RagDollHandler.h"

#include "platform/Debug.h"
#include "town/EnemyShoot.h"

LONGSHOT_COMPONENT(RagDollHandler)

void RagDollHandler::Reflect(Reflector<RagDollHandler>& r) {
    r.field("isLevel17Enemy", &RagDollHandler::isLevel17Enemy)
        .method("EnableRigidBody", &RagDollHandler::EnableRigidBody);
}

void RagDollHandler::Start() {
    objectRigidBodies.clear();
    for (Rigidbody* rb : GetComponentsInChildren<Rigidbody>()) objectRigidBodies.emplace_back(rb);
    EnableRigidBody(false);
}

void RagDollHandler::EnableRigidBody(bool isEnable) {
    bool walked = false;
    for (const Ref<Rigidbody>& rb : objectRigidBodies) {
        if (!rb) continue;  // a limb removed since start
        walked = true;
        if (isEnable) {
            rb->WakeUp();
            rb->SetUseGravity(true);
        } else {
            rb->Sleep();
            rb->SetUseGravity(false);
        }
    }
    // The shooter is told only when waking, and only if at least one gathered body still exists;
    // sleeping the limbs at start therefore never reaches EnemyShoot.
    if (!isEnable || !isLevel17Enemy || !walked) return;
    if (EnemyShoot* shooter = GetComponent<EnemyShoot>())
        shooter->HoldFireIAmDied();
    else
        Debug::LogWarning("RagDollHandler on '" + name() +
                          "': isLevel17Enemy is set but the object has no EnemyShoot; nothing to hold fire");
}
