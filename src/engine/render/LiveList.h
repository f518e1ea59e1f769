// The lists of live cameras, lights and tracers: components join when enabled on an active
// object and leave when disabled or destroyed (engine side).
#pragma once
#include <algorithm>
#include <vector>

/// The list of T. Never destroyed: components still leave it while statics are torn down at exit.
template <class T>
std::vector<T*>& LiveList() {
    static auto* list = new std::vector<T*>();
    return *list;
}

/// Adds c once.
template <class T>
void JoinLiveList(T* c) {
    auto& l = LiveList<T>();
    if (std::find(l.begin(), l.end(), c) == l.end()) l.push_back(c);
}

/// Removes c (nothing when it is not listed).
template <class T>
void LeaveLiveList(T* c) {
    auto& l = LiveList<T>();
    l.erase(std::remove(l.begin(), l.end(), c), l.end());
}
