// Scenario ops for the house services: look at and close the ads on display, check the
// analytics lines, and drop a push message.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/Scenario.h"
#include "engine/core/Json.h"
#include "engine/services/LocalAdMediator.h"
#include "engine/services/LocalAnalytics.h"
#include "engine/services/LocalPushService.h"
#include "engine/services/ServicesSystem.h"

using nlohmann::json;

namespace {

// A scenario check answers std::nullopt when it holds and otherwise the text of the failure.
// "consent" and "completedVideos" can each stand alone: once such a test holds and the step names
// no "kind", the step passes there. With a "kind", the display is looked at as well.
std::optional<std::string> ExpectAd(const json& s) {
    LocalAdMediator* ads = ServicesSystem::Get().ads();
    StepArgs a(s);
    const int wantVideos = a.integer("completedVideos", 0);
    const std::string kind = a.text("kind");
    const bool wantShowing = a.flag("showing", true);
    const bool anyId = !a.has("id");
    const int id = a.integer("id", 0);
    const std::string consent = a.text("consent");
    // Arguments are all read before this test, so a malformed one is reported ahead of anything
    // about the state of the ads.
    if (a.fault()) return "expectAd: " + *a.fault();
    if (!ads) return "the run has no ad mediator (--no-ads)";
    if (a.has("consent")) {
        // "none": the service has not been started in this run.
        const std::string seen = ads->initialized() ? AdConsentName(ads->userConsent()) : "none";
        if (seen != consent) return "the ad service holds user consent " + seen + ", not " + consent;
        if (!a.has("kind")) return std::nullopt;
    }
    if (a.has("completedVideos")) {
        if (ads->completedVideos() != wantVideos)
            return std::to_string(ads->completedVideos()) + " rewarded video(s) completed";
        if (!a.has("kind")) return std::nullopt;
    }
    // The branches below fill these two: whether an ad of the asked kind (and id, when the step
    // gives one) is up, and which id was seen, for the failure text.
    bool showing = false;
    int seenId = 0;
    if (kind == "interstitial" || kind == "rewarded") {
        const auto& full = ads->fullScreen();
        AdKind k = kind == "interstitial" ? AdKind::Interstitial : AdKind::RewardedVideo;
        // The full-screen slot serves both kinds, so a rewarded video on display does not satisfy
        // a step that asks for an interstitial.
        if (full && full->kind == k) {
            seenId = full->id;
            showing = anyId || full->id == id;
        }
    } else if (kind == "banner") {
        if (ads->banner()) {
            seenId = ads->banner()->first;
            showing = anyId || seenId == id;
        }
    } else if (kind == "native" || kind == "icon") {
        AdKind k = kind == "native" ? AdKind::Native : AdKind::Icon;
        // A placed ad counts only while it has a target. Several may match when no id is given;
        // the loop runs on, so the last one supplies the id for the message.
        for (const PlacedAd& p : ads->placed())
            if (p.kind == k && p.target && (anyId || p.id == id)) {
                showing = true;
                seenId = p.id;
            }
    } else {
        return "expectAd needs \"kind\": interstitial, rewarded, banner, native or icon";
    }
    // One comparison serves both wishes: "showing": false with id 7 passes while banner 8 is up
    // and fails once banner 7 is.
    if (showing == wantShowing) return std::nullopt;
    if (showing) return "the " + kind + " ad of sequence " + std::to_string(seenId) + " is on display";
    return "no " + kind + " ad" + (anyId ? std::string() : " for sequence " + std::to_string(id)) + " is on display";
}

// A step with "collecting" tests only the service's switch and returns before the file is opened.
// Otherwise the whole file is read again on each call; the service appends to it, so lines from
// earlier runs in the same data folder count too.
std::optional<std::string> ExpectAnalytics(const json& s) {
    StepArgs a(s);
    const bool wantCollecting = a.flag("collecting", true);
    const std::string type = a.text("type", "event");
    const bool absent = a.flag("absent", false);
    const int want = a.integer("count", 0);
    if (a.fault()) return "expectAnalytics: " + *a.fault();
    LocalAnalytics* analytics = ServicesSystem::Get().analytics();
    if (!analytics) return "the analytics service is not running";
    if (a.has("collecting")) {
        if (analytics->collectionEnabled() == wantCollecting) return std::nullopt;
        return wantCollecting ? "analytics collection has not been enabled" : "analytics collection is enabled";
    }
    std::ifstream in(analytics->path());
    int count = 0;
    // A file that does not exist yet gives no lines, so an "absent" step passes on it. Lines that
    // do not parse, or that have another type, are passed over.
    for (std::string line; std::getline(in, line);) {
        std::string error;
        auto j = ParseJsonLimited(line, error);
        if (!j || !j->is_object() || !j->contains("type") || (*j)["type"] != type) continue;
        bool match = true;
        // Values are compared as JSON, type included. Events are logged with text values, so
        // "value": "3" in a step matches and "value": 3 does not, while "collected" must be a true
        // or false.
        for (const char* key : {"name", "parameter", "value", "collected"})
            if (s.contains(key) && (!j->contains(key) || (*j)[key] != s[key])) match = false;
        if (match) ++count;
    }
    const json* name = s.contains("name") ? &s["name"] : nullptr;
    const std::string what = type + " " + (!name ? std::string("*") : name->is_string() ? name->get<std::string>() : name->dump());
    if (absent) {
        if (count) return "found " + std::to_string(count) + " matching " + what + " line(s)";
        return std::nullopt;
    }
    if (a.has("count") && count != want)
        return "expected " + std::to_string(want) + " matching " + what + " line(s), found " + std::to_string(count);
    if (count == 0) return "no matching " + what + " line in " + analytics->path();
    return std::nullopt;
}

StepResult CloseAd(const json&, ScenarioContext&) {
    LocalAdMediator* ads = ServicesSystem::Get().ads();
    if (!ads) return StepResult::Fail("the run has no ad mediator (--no-ads)");
    if (!ads->fullScreen()) return StepResult::Fail("no full-screen ad is on display");
    ads->CloseFullScreen();
    return StepResult::Ok();
}

// Success means only that the file was written. Listeners hear the message from a later poll of
// the push service, and not before someone subscribes, so a scenario has to let time pass before
// it checks the effect.
StepResult PushMessageStep(const json& s, ScenarioContext&) {
    LocalPushService* push = ServicesSystem::Get().push();
    if (!push) return StepResult::Fail("the push service is not running");
    if (!s.contains("from") || !s["from"].is_string()) return StepResult::Fail("pushMessage needs a \"from\" text");
    json message = s.value("data", json::object());
    if (!message.is_object()) return StepResult::Fail("pushMessage \"data\" must be an object");
    // Set after "data" is copied, so the step's own "from" wins over one inside "data".
    message["from"] = s["from"];
    // The counter gives each step of the process its own file name; a reused name could replace a
    // message still waiting in the folder.
    static std::atomic<int> counter{0};
    const std::string name = "scenario-" + std::to_string(++counter) + ".json";
    std::string error;
    if (!WriteFileAtomically(push->folder() + "/" + name, message.dump(), error)) return StepResult::Fail(error);
    return StepResult::Ok();
}

const bool kRegistered = [] {
    RegisterScenarioCheck("expectAd", ExpectAd);
    RegisterScenarioCheck("expectAnalytics", ExpectAnalytics);
    RegisterScenarioStep("closeAd", CloseAd);
    RegisterScenarioStep("pushMessage", PushMessageStep);
    return true;
}();

}  // namespace
