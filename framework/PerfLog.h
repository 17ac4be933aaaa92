// The performance log: with FX_PERF in the environment or a "perf_on" marker in a settings
// folder, each instance appends one line every 5 seconds to "perf.log" in that folder: frame
// rate, GPU time per frame (timestamp queries, never waited for) and CPU time per frame.
// Once the log passes 1 MB it is moved to "perf.log.1" and a new one begins.
#pragma once

#include <GL/glew.h>

#include <string>

class PerfLog {
public:
    // Right after the frame has read the host viewport.
    void FrameStart();
    // The last step of a drawn frame.
    void FrameEnd(int viewportWidth, int viewportHeight, float renderScale);
    // With the instance's context current, at its OpenGL de-initialisation.
    void ReleaseQueries();

    bool IsActive() const { return active; }
    const std::string& Folder() const { return folder; }

private:
    static constexpr int kSlots = 4;  // frames in flight before one goes untimed

    void StartWindow(double now);
    void CollectFinishedSlots();

    bool active = false;
    bool queriesCreated = false;
    GLuint queries[2 * kSlots] = {};  // slot k: start 2k, end 2k + 1
    bool pending[kSlots] = {};
    int slot = 0;
    double nextCheck = 0.0;
    double nextWrite = 0.0;
    double windowStart = 0.0;
    double frameStart = 0.0;
    double cpuTotal = 0.0;
    double cpuMax = 0.0;
    double gpuTotal = 0.0;
    double gpuMax = 0.0;
    int frames = 0;
    int gpuSamples = 0;
    std::string folder;
};
