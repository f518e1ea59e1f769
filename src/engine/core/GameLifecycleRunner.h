// Runs the game's start and stop steps (engine side; the app and the test fixture call it).
#pragma once

namespace GameLifecycleRunner {
/// Runs every start step once; a second call before Stop does nothing.
void Start();
/// Runs every stop step when the game was started; afterwards it can start again.
void Stop();
/// True between Start and Stop.
bool started();
}  // namespace GameLifecycleRunner
