// The services the game needs for the whole run: analytics collection and the push listener.
// They sit on one object that the game creates when it starts, before the first scene, and
// keeps across scene loads, so analytics start whichever scene the run begins in and a push
// that arrives in the main menu is still logged. Scenes do not carry these components.
#pragma once

class GameObject;

namespace PersistentServices {
/// Name of the object that carries the run-wide services.
inline constexpr const char* objectName = "Services";
/// The run-wide services object, or null before the game started and after it stopped.
GameObject* Get();
}  // namespace PersistentServices
