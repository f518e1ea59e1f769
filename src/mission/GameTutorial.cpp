/*
 * Walks the player through teaching pages and reports one finished objective to GameManager at the
 * end. Start opens page 1, ShowInstruction closes the page whose control was used, and the
 * ShowNextMsg sequence opens the following page after a pause. The pair nextMsg and x decides
 * whether a report counts.
 */
#include "mission/GameTutorial.h"

#include <string>

#include "core/GameManager.h"
#include "platform/Debug.h"
#include "platform/Time.h"

LONGSHOT_COMPONENT(GameTutorial)

void GameTutorial::Reflect(Reflector<GameTutorial>& r) {
    r.field("Instruction", &GameTutorial::Instruction)
        .field("MsgPanel", &GameTutorial::MsgPanel)
        .method("ShowInstruction", &GameTutorial::ShowInstruction);
}

void GameTutorial::SetPage(int number, bool on) {
    const int i = number - 1;
    if (i >= 0 && i < (int)Instruction.size() && Instruction[i]) {
        Instruction[i]->SetActive(on);
        return;
    }
    if (!warnedMissingPage_) {
        warnedMissingPage_ = true;
        Debug::LogWarning("GameTutorial: page " + std::to_string(number) + " is not set (Instruction holds " +
                          std::to_string(Instruction.size()) + " entries); it is skipped");
    }
}

void GameTutorial::Start() {
    if (Instruction.empty()) {
        // Nothing to teach: the objective the tutorial stands for is done after the usual pause,
        // so the mission can still be won.
        Debug::LogWarning("GameTutorial: no instruction pages; its objective is completed without a tutorial");
        StartSequence(ShowNextMsg(0));
        return;
    }
    if (MsgPanel) MsgPanel->SetActive(true);
    SetPage(1, true);
    nextMsg = true;
    x += 1;
}

void GameTutorial::ShowInstruction(int count) {
    // During the pause nextMsg is false, so using a control twice neither skips a page nor starts
    // a second sequence.
    if (!nextMsg || x != count) return;
    x = count + 1;
    // ShowNextMsg waits in game time, so a stopped clock would hold the next page back.
    Time::SetTimeScale(1.0f);
    if (MsgPanel) MsgPanel->SetActive(false);
    SetPage(count, false);
    nextMsg = false;
    StartSequence(ShowNextMsg(count));
}

Sequence GameTutorial::ShowNextMsg(int shown) {
    co_await Wait(kPauseSeconds);
    // With 3 pages, shown 1 and 2 open pages 2 and 3, while shown 3 completes the objective and
    // leaves nextMsg false.
    if (shown == (int)Instruction.size()) {
        GameManager::Instance().TaskComplete();
        co_return;
    }
    if (MsgPanel) MsgPanel->SetActive(true);
    SetPage(shown + 1, true);
    nextMsg = true;
}
