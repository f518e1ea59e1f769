// Reports the screens' analytics events. Placing the component in a scene starts the
// analytics service; the static Event can be called from anywhere.
#pragma once
#include <string>

#include "platform/Object.h"
#include "platform/Reflect.h"

/// Starts analytics collection when created; sends events.
class AnalyticsReporter : public Behaviour {
public:
    /// Checks the service's dependencies, then enables collection whatever the status.
    void Awake() override;
    /// Sets the user property Identifier to value, then logs event SceneName with parameter Identifier = value.
    static void Event(const std::string& SceneName, const std::string& Identifier, const std::string& value);
    /// No designer fields.
    static void Reflect(Reflector<AnalyticsReporter>& r) {}
};
