/*
 * Spreads an instance's program compiles over frames. Begin records whether the driver compiles in
 * the background and restores the frame's starts. Need serves a program the frame needs now,
 * Expect queues one a later frame may need, and EndFrame, called last each frame, polls the needed
 * compiles still under way, spends the starts left on the queue and restores the allowance.
 * Programs are known by address only; a failed one stays in failed until Release, so it is never
 * started again.
 */
#include "framework/CompileScheduler.h"

#include <algorithm>

namespace vyrfx {

void CompileScheduler::Begin() {
    background = ffglex::ShaderProgram::BackgroundCompileSupported();
    startsLeft = kStartsPerFrame;
}

bool CompileScheduler::Failed(const ffglex::ShaderProgram& program) const {
    return std::find(failed.begin(), failed.end(), &program) != failed.end();
}

bool CompileScheduler::StartNow(ffglex::ShaderProgram& program, const Start& start) {
    // Counts every attempt, also one that fails at once.
    ++started;
    if (start(program))
        return true;
    failed.push_back(&program);
    return false;
}

CompileScheduler::State CompileScheduler::Need(ffglex::ShaderProgram& program, const Start& start, bool wait) {
    if (program.IsReady())
        return State::Ready;
    if (Failed(program))
        return State::Failed;
    if (!program.IsPending()) {
        // Out of starts and not waiting: reported as Compiling although not yet started, so a
        // later frame's Need starts it.
        if (!wait && startsLeft <= 0)
            return State::Compiling;
        // A waited-for start does not use the frame's allowance, so a waiting Need always starts,
        // even at zero starts left.
        if (!wait)
            --startsLeft;
        if (!StartNow(program, start))
            return State::Failed;
        // A serial start has already finished here, so only background compiles are kept for
        // EndFrame to poll.
        if (program.IsPending())
            neededPending.push_back(&program);
    }
    if (wait ? program.Wait() : program.Poll())
        return State::Ready;
    if (program.IsPending())
        return State::Compiling;
    failed.push_back(&program);  // finished, but did not compile or link
    return State::Failed;
}

void CompileScheduler::Expect(ffglex::ShaderProgram& program, Start start) {
    if (!background || program.IsReady() || program.IsPending() || Failed(program))
        return;
    for (const auto& entry : expected)
        if (entry.first == &program)
            return;
    expected.emplace_back(&program, std::move(start));
}

void CompileScheduler::Forget(const ffglex::ShaderProgram& program) {
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [&program](const auto& entry) { return entry.first == &program; }),
                   expected.end());
}

void CompileScheduler::EndFrame() {
    // Asked about here too, in case no frame asks for them again.
    neededPending.erase(std::remove_if(neededPending.begin(), neededPending.end(),
                                       [this](ffglex::ShaderProgram* program) {
                                           // Done and ready, or finished: dropped. Still pending:
                                           // kept. Finished without a program: recorded as failed
                                           // and dropped.
                                           if (program->Poll() || program->IsPending())
                                               return !program->IsPending();
                                           failed.push_back(program);
                                           return true;
                                       }),
                        neededPending.end());
    // While one a frame needs compiles, one start a frame: a driver compiles in the order asked.
    if (!neededPending.empty())
        startsLeft = std::min(startsLeft, 1);
    while (startsLeft > 0 && !expected.empty()) {
        // Each entry is popped even when skipped, so a queued program is started at most once from
        // here.
        auto [program, start] = std::move(expected.front());
        expected.pop_front();
        if (program->IsReady() || program->IsPending() || Failed(*program))
            continue;  // needed, and so started, meanwhile
        --startsLeft;
        StartNow(*program, start);
    }
    startsLeft = kStartsPerFrame;
}

void CompileScheduler::Release() {
    expected.clear();
    failed.clear();
    neededPending.clear();
    started = 0;
    background = false;
    startsLeft = kStartsPerFrame;
}

}  // namespace vyrfx
