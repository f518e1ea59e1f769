// The app store's address. Its host is one setting, "store" in content/build.json, shared
// by every button that opens a store page (the main menu's rate button, the promotion tiles).
#pragma once
#include <string>

namespace StoreAddress {
/// The store's host address from content/build.json, without a trailing slash
/// ("https://play.google.com" when the setting is missing, with one warning).
std::string Host();
/// The store's details page of a package: Host(), the path /store/apps/details and the
/// package id as the query key id.
std::string DetailsURL(const std::string& packageId);
}  // namespace StoreAddress
