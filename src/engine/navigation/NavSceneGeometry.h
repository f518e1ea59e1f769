// Gathering navmesh input from the scene's marked objects.
#pragma once
#include "engine/navigation/NavBuild.h"

/// World-space triangles of every collider under an active NavMeshSource (enabled, not a
/// trigger, not on a simulated body); objects without such a collider give their drawn mesh.
/// A source nested under another one takes over its own subtree.
NavGeometry CollectSceneNavGeometry();
