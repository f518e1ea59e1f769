/*
 * Builds store page links from the address set in build.json, which is read again on each call,
 * with a built-in address to fall back on.
 */
#include "services/StoreAddress.h"

#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Json.h"

namespace {
constexpr const char* kDefaultStore = "https://play.google.com";
}  // namespace

std::string StoreAddress::Host() {
    std::string store;
    auto text = Resources::LoadText("build.json");
    auto doc = text ? JsonValue::Parse(*text) : std::nullopt;
    // A missing file, unparsable text, an unreadable key and an empty value all end in the
    // default; doc must be tested before it is dereferenced.
    if (!doc || doc->ReadString("store", store) != JsonRead::Ok || store.empty()) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            Debug::LogWarning(std::string("content/build.json names no \"store\" address; store pages open on ") +
                              kDefaultStore);
        }
        store = kDefaultStore;
    }
    while (!store.empty() && store.back() == '/') store.pop_back();
    return store;
}

std::string StoreAddress::DetailsURL(const std::string& packageId) {
    // The path brings its own leading slash, which is why Host strips the trailing ones.
    return Host() + "/store/apps/details?id=" + packageId;
}
